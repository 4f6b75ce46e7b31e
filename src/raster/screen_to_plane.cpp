// screen_to_plane.cpp - the plane point under a screen pixel, solved step by
// step with every intermediate value narrowed as it is stored
#include "raster/screen_to_plane.h"

#include "scene/program_state.h"

namespace rv {

namespace {

// How fast the screen column moves along axis_s at column px; both quotients
// of the column condition evaluate it anew, the same way.
extended column_denominator(const Point3& a, extended px, extended sx, extended cx)
{
    return (W(a.z) * px - cx * W(a.z)) - sx * W(a.x);
}

// The column condition px = cx + SX*Q.x/Q.z, with Q = O + s*A + t*B, solved
// for s as k1*t + k2: k1 for v = B, k2 for v = O. False when it has no
// answer: a zero den (0/0 too), or a quotient beyond the 6-byte format.
bool column_coefficient(const Point3& a, const Point3& v, extended px, extended sx, extended cx,
                        Real48& k)
{
    const extended den = column_denominator(a, px, sx, cx);
    if (den == 0) return false;
    return narrow_if_in_range(((sx * W(v.x) - W(v.z) * px) + cx * W(v.z)) / den, k);
}

// (A.z*k + v.z)*(py - cy), multiplied out in the order the row solve needs;
// false when it is beyond the 6-byte format.
bool row_term(const Point3& a, Real48 k, const Point3& v, extended py, extended cy, Real48& m)
{
    return narrow_if_in_range(
        (((W(a.z) * W(k)) * py + W(v.z) * py) - (W(a.z) * W(k)) * cy) - cy * W(v.z), m);
}

}  // namespace

bool screen_to_plane(const TextureFrame& frame, Real48 px, Real48 py, Real48& s, Real48& t)
{
    const Point3& a = frame.axis_s;
    const Point3& b = frame.axis_t;
    const Point3& o = frame.origin;
    const extended sx = W(view.scale_x);
    const extended sy = W(view.scale_y);
    const extended cx = extended(view.centre_x);
    const extended cy = extended(view.centre_y);
    const extended wpx = W(px);
    const extended wpy = W(py);

    Real48 k1, k2, m1, m2;
    if (!column_coefficient(a, b, wpx, sx, cx, k1) || !column_coefficient(a, o, wpx, sx, cx, k2) ||
        !row_term(a, k1, b, wpy, cy, m1) || !row_term(a, k2, o, wpy, cy, m2))
        return false;

    // The row condition (py - cy)*Q.z = SY*Q.y along the column, solved for t;
    // a zero divisor means the plane is seen edge-on along this ray.
    const extended den = (W(m1) - (sy * W(a.y)) * W(k1)) - sy * W(b.y);
    if (den == 0) return false;
    if (!narrow_if_in_range((((sy * W(a.y)) * W(k2) + sy * W(o.y)) - W(m2)) / den, t))
        return false;
    // s from the t just stored, not from the unrounded quotient.
    return narrow_if_in_range(W(t) * W(k1) + W(k2), s);
}

}  // namespace rv
