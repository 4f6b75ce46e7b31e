// view.h - the view: its angle, the planes of its volume and the projection
// scales, which the clipping and the start-up both take from here
#pragma once

#include "geometry/clipping.h"
#include "scene/records.h"

namespace rv {

constexpr int VIEW_PLANE_COUNT = 5;

// sin/cos in the working format, narrowed once.
Real48 tangent(Real48 angle);

// The Real48 nearest pi/3 (81 6C C1 91 0A 06).
extern const Real48 PI_OVER_3;

// Left, right, top, bottom, near, built from tangent(PI_OVER_3) on first use.
const ClipPlane* view_planes();

// scale_x and scale_y from centre_x, centre_y and tangent(PI_OVER_3).
void set_projection_scales();

}  // namespace rv
