// clipping.h - one Sutherland-Hodgman pass against one plane (the planes of
// the view volume: view.h)
#pragma once

#include <cstdint>

#include "scene/records.h"

namespace rv {

struct ClipPlane {
    Real48 a, b, c, d;   // f(p) = a*x + b*y + c*z + d
    bool keep_negative;  // inside when f < 0 (true) or f > 0 (false); f = 0 is outside
};

bool plane_side(const Point3& p, const ClipPlane& plane);

// Leaves out untouched when the line is parallel to the plane after rounding.
void plane_intersect(const Point3& p1, const Point3& p2, const ClipPlane& plane, Point3& out);

// in_points and out_points are 0-based here and must be different arrays;
// out_points must hold 3*in_count/2 points. out_count is written last. An
// in_count below 1 reads nothing and gives out_count 0.
void clip_polygon(int16_t in_count, const Point3* in_points, const ClipPlane& plane,
                  Point3* out_points, int16_t& out_count);

}  // namespace rv
