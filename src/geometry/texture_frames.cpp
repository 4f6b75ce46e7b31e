// texture_frames.cpp - each polygon's texture origin and axes in camera space
#include "geometry/texture_frames.h"

namespace rv {

namespace {

// 0.0001 as the store rule gives it; the screen-to-plane mapping divides by
// axis_s.x at the centre column, so it must never be exactly zero.
constexpr Real48 AXIS_S_X_FLOOR = {{0x73, 0xE2, 0x58, 0x17, 0xB7, 0x51}};

// Each component's difference and quotient run in the working format and are
// narrowed once.
Point3 unit_axis(const Point3& to, const Point3& origin, Real48 length)
{
    Point3 axis;
    axis.x = N(fdiv(W(to.x) - W(origin.x), W(length)));
    axis.y = N(fdiv(W(to.y) - W(origin.y), W(length)));
    axis.z = N(fdiv(W(to.z) - W(origin.z), W(length)));
    return axis;
}

void build_frame(const Point3* camera_vertices, PolygonRecord& polygon)
{
    Point3 corner[4];
    for (int k = 0; k < 4; ++k) corner[k] = camera_vertices[polygon.corner_index[k] - 1];

    const Real48 ds = point_distance(corner[0], corner[1]);
    const Real48 dt = point_distance(corner[0], corner[2]);
    TextureFrame& frame = polygon.frame;
    frame.origin = corner[0];
    frame.axis_t = unit_axis(corner[2], frame.origin, dt);
    frame.axis_s = unit_axis(corner[1], frame.origin, ds);
    if (W(frame.axis_s.x) == 0) frame.axis_s.x = AXIS_S_X_FLOOR;
}

}  // namespace

Real48 point_distance(const Point3& a, const Point3& b)
{
    const extended dx = W(a.x) - W(b.x);
    const extended dy = W(a.y) - W(b.y);
    const extended dz = W(a.z) - W(b.z);
    return N(fsqrt((dx * dx + dy * dy) + dz * dz));
}

void build_texture_frames(const SceneTables& tables)
{
    for (int p = 0; p < tables.polygon_count; ++p)
        build_frame(tables.camera_vertices, tables.polygons[p]);
}

}  // namespace rv
