// pipeline.h - one frame of the scene into back_buffer
#pragma once

#include <cstdint>

#include "scene/program_state.h"
#include "scene/records.h"

namespace rv {

// The two work arrays the clip passes use in turn, input and output.
struct ClipWork {
    Point3 points[2][MAX_POLYGON_POINTS];
};

// What is left of one polygon after the view volume: the points (in one of the
// work arrays), their count, and how many passes ran; a pass that leaves
// nothing ends the clipping, so passes is below VIEW_PLANE_COUNT only then.
struct ClippedOutline {
    const Point3* points;
    int16_t count;
    int passes;
};

// Takes the polygon's corners in the order 1, 2, 4, 3 from camera_vertices
// and clips them against the view planes in their order.
ClippedOutline clip_to_view(const Point3* camera_vertices, const PolygonRecord& polygon,
                            ClipWork& work);

using PolygonDrawer = void (*)(const TextureFrame& frame, uint8_t count, const Point3* points,
                               const TextureImage& texture);

// The frame's geometry seen from camera, with every surviving polygon of the
// tables handed to draw.
void render_scene_with(const CameraState& camera, const SceneTables& tables, PolygonDrawer draw);

// transform_vertices, build_texture_frames, then per polygon in table order:
// outline 1, 2, 4, 3, five clip passes, draw_textured_polygon.
void render_scene(const CameraState& camera, const SceneTables& tables);

// depth_clear, then render_scene: the frame as the frame loop draws it. A
// frame drawn in bands has its depth rows zeroed by the drawing threads
// while this thread does the geometry.
void render_frame(const CameraState& camera, const SceneTables& tables);

}  // namespace rv
