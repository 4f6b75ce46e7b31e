#include "raster/screen_to_plane.h"

#include "shell/globals.h"

namespace rv {

namespace {

// How fast the screen column moves along axis_s at column px; both quotients
// of the column condition evaluate it anew, the same way.
extended column_denominator(const Point3& a, extended px, extended sx, extended cx)
{
    return (W(a.z) * px - cx * W(a.z)) - sx * W(a.x);
}

// The column condition px = cx + SX*Q.x/Q.z, with Q = O + s*A + t*B, solved
// for s as k1*t + k2: returns k1 for v = B, k2 for v = O.
Real48 column_coefficient(const Point3& a, const Point3& v, extended px, extended sx,
                          extended cx)
{
    return N(fdiv((sx * W(v.x) - W(v.z) * px) + cx * W(v.z),
                  column_denominator(a, px, sx, cx)));
}

// (A.z*k + v.z)*(py - cy), multiplied out in the order the row solve needs.
Real48 row_term(const Point3& a, Real48 k, const Point3& v, extended py, extended cy)
{
    return N((((W(a.z) * W(k)) * py + W(v.z) * py) - (W(a.z) * W(k)) * cy) - cy * W(v.z));
}

}  // namespace

void screen_to_plane(const TextureFrame& frame, Real48 px, Real48 py, Real48& s, Real48& t)
{
    const Point3& a = frame.axis_s;
    const Point3& b = frame.axis_t;
    const Point3& o = frame.origin;
    const extended sx = W(scale_x);
    const extended sy = W(scale_y);
    const extended cx = extended(centre_x);
    const extended cy = extended(centre_y);
    const extended wpx = W(px);
    const extended wpy = W(py);

    const Real48 k1 = column_coefficient(a, b, wpx, sx, cx);
    const Real48 k2 = column_coefficient(a, o, wpx, sx, cx);
    const Real48 m1 = row_term(a, k1, b, wpy, cy);
    const Real48 m2 = row_term(a, k2, o, wpy, cy);

    // The row condition (py - cy)*Q.z = SY*Q.y along the column, solved for t.
    t = N(fdiv(((sy * W(a.y)) * W(k2) + sy * W(o.y)) - W(m2),
               (W(m1) - (sy * W(a.y)) * W(k1)) - sy * W(b.y)));
    // s from the t just stored, not from the unrounded quotient.
    s = N(W(t) * W(k1) + W(k2));
}

}  // namespace rv
