// clipping.cpp - the view planes and the clip passes against them
#include "geometry/clipping.h"

#include "scene/sine_cosine.h"

namespace rv {

// 1.0471975511973142 as the store rule gives it.
const Real48 PI_OVER_3 = {{0x81, 0x6C, 0xC1, 0x91, 0x0A, 0x06}};

namespace {

constexpr Real48 ZERO = {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
constexpr Real48 ONE = {{0x81, 0x00, 0x00, 0x00, 0x00, 0x00}};
constexpr Real48 MINUS_ONE = {{0x81, 0x00, 0x00, 0x00, 0x00, 0x80}};

Real48 negated(Real48 r)
{
    r.b[5] ^= 0x80;
    return r;
}

struct ViewVolume {
    ClipPlane planes[VIEW_PLANE_COUNT];
};

// Planes 1 to 4 go through the viewer at the screen edges; 5 is z = 1.
ViewVolume make_view_volume()
{
    const Real48 t = tangent(PI_OVER_3);
    const Real48 minus_t = negated(t);
    return {{
        {ONE, ZERO, t, ZERO, false},         // left
        {ONE, ZERO, minus_t, ZERO, true},    // right
        {ZERO, ONE, t, ZERO, false},         // top
        {ZERO, ONE, minus_t, ZERO, true},    // bottom
        {ZERO, ZERO, ONE, MINUS_ONE, false}, // near
    }};
}

}  // namespace

Real48 tangent(Real48 angle)
{
    const ExtendedSineCosine sc = sin_cos_ext(W(angle));
    return N(fdiv(sc.sin_v, sc.cos_v));
}

const ClipPlane* view_planes()
{
    static const ViewVolume volume = make_view_volume();
    return volume.planes;
}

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
