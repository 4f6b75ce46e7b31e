// pipeline.h - one frame of the scene into back_buffer
#pragma once

namespace rv {

// transform_vertices, build_texture_frames, then per polygon in table order:
// outline 1, 2, 4, 3, five clip passes, draw_textured_polygon.
void render_scene();

}  // namespace rv
