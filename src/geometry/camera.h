// camera.h - world space to camera space
#pragma once

#include "scene/program_state.h"

namespace rv {

// camera_vertices[i] = R_yaw * R_pitch * (world_vertices[i] + (cam_x, cam_y, cam_z))
// for the tables' vertices, every coordinate narrowed at its store, in the
// fixed order of the stores.
void transform_vertices(const CameraState& camera, const SceneTables& tables);

}  // namespace rv
