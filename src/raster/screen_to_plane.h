// screen_to_plane.h - the plane point seen at a screen position
#pragma once

#include "scene/records.h"

namespace rv {

// Plane coordinates s (along axis_s) and t (along axis_t) from origin of the
// point of the frame's plane that projects to column px, row py. t is computed
// and stored first, s from the stored t. False when there is no such point
// (the plane point is undefined): a zero divisor in either division (0/0 too),
// or a value beyond the 6-byte format at one of the stores; s and t then hold
// nothing meaningful.
[[nodiscard]] bool screen_to_plane(const TextureFrame& frame, Real48 px, Real48 py, Real48& s, Real48& t);

}  // namespace rv
