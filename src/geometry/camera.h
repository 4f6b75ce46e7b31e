// camera.h - world space to camera space
#pragma once

namespace rv {

// camera_vertices[i] = R_yaw * R_pitch * (world_vertices[i] + (cam_x, cam_y, cam_z)),
// every coordinate narrowed at its store, in the fixed order of the stores.
void transform_vertices();

}  // namespace rv
