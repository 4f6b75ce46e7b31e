// texture_frames.h - per-polygon origin and unit axes in camera space
#pragma once

#include "scene/program_state.h"
#include "scene/records.h"

namespace rv {

Real48 point_distance(const Point3& a, const Point3& b);

// Rewrites axis_s, axis_t and origin of every polygon of the tables from its
// camera-space corners 1, 2 and 3; an exactly zero axis_s.x becomes 0.0001.
void build_texture_frames(const SceneTables& tables);

}  // namespace rv
