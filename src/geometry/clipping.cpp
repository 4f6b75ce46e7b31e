// clipping.cpp - the plane side, the intersection and the clip pass
#include "geometry/clipping.h"

namespace rv {

bool plane_side(const Point3& p, const ClipPlane& plane)
{
    // Accumulated left to right and kept in the working format.
    const extended f = ((W(plane.a) * W(p.x) + W(plane.b) * W(p.y)) + W(plane.c) * W(p.z)) +
                       W(plane.d);
    return plane.keep_negative ? f < 0 : f > 0;
}

void plane_intersect(const Point3& p1, const Point3& p2, const ClipPlane& plane, Point3& out)
{
    const Real48 dx = N(W(p2.x) - W(p1.x));
    const Real48 dy = N(W(p2.y) - W(p1.y));
    const Real48 dz = N(W(p2.z) - W(p1.z));
    const extended den = (W(plane.a) * W(dx) + W(plane.b) * W(dy)) + W(plane.c) * W(dz);
    // Parallel after rounding: the slot keeps what it held.
    if (den == 0) return;
    const extended f1 =
        ((W(plane.a) * W(p1.x) + W(plane.b) * W(p1.y)) + W(plane.c) * W(p1.z)) + W(plane.d);
    const Real48 t = N(fdiv(-f1, den));
    // Always measured from p1, so swapping the ends can move the last bits.
    out.x = N(W(dx) * W(t) + W(p1.x));
    out.y = N(W(dy) * W(t) + W(p1.y));
    out.z = N(W(dz) * W(t) + W(p1.z));
}

void clip_polygon(int16_t in_count, const Point3* in_points, const ClipPlane& plane,
                  Point3* out_points, int16_t& out_count)
{
    // An empty outline has nothing to read; it stays empty.
    if (in_count < 1) {
        out_count = 0;
        return;
    }
    int16_t n = 0;
    bool prev = plane_side(in_points[0], plane);
    if (prev) out_points[n++] = in_points[0];
    for (int i = 1; i < in_count; ++i) {
        const bool cur = plane_side(in_points[i], plane);
        if (prev && cur) {
            out_points[n++] = in_points[i];
        } else if (prev) {
            plane_intersect(in_points[i - 1], in_points[i], plane, out_points[n++]);
        } else if (cur) {
            plane_intersect(in_points[i - 1], in_points[i], plane, out_points[n++]);
            out_points[n++] = in_points[i];
        }
        prev = cur;
    }
    // The closing edge is taken from the first point toward the last, the
    // reverse of the loop's order, and its side is judged afresh.
    const bool first = plane_side(in_points[0], plane);
    if (prev != first) plane_intersect(in_points[0], in_points[in_count - 1], plane, out_points[n++]);
    out_count = n;
}

}  // namespace rv
