// pipeline.cpp - one frame: camera transform, texture frames, then each
// polygon outlined, clipped and handed to the raster
#include "geometry/pipeline.h"

#include "geometry/camera.h"
#include "geometry/clipping.h"
#include "geometry/texture_frames.h"
#include "geometry/view.h"
#include "raster/band_draw.h"
#include "raster/scan_convert.h"
#include "scene/scene_data.h"

namespace rv {

namespace {

// Corner 4 lies opposite corner 1, so the boundary runs 1, 2, 4, 3.
constexpr int OUTLINE_ORDER[4] = {0, 1, 3, 2};

}  // namespace

ClippedOutline clip_to_view(const Point3* camera_vertices, const PolygonRecord& polygon,
                            ClipWork& work)
{
    Point3 outline[4];
    for (int k = 0; k < 4; ++k)
        outline[k] = camera_vertices[polygon.corner_index[OUTLINE_ORDER[k]] - 1];

    const ClipPlane* planes = view_planes();
    const Point3* in = outline;
    int16_t count = 4;
    for (int pass = 0; pass < VIEW_PLANE_COUNT; ++pass) {
        Point3* out = work.points[pass % 2];
        clip_polygon(count, in, planes[pass], out, count);
        in = out;
        if (count == 0) return {in, count, pass + 1};
    }
    return {in, count, VIEW_PLANE_COUNT};
}

void render_scene_with(const CameraState& camera, const SceneTables& tables, PolygonDrawer draw)
{
    // Cleared once per frame so that a slot a clip pass counts but leaves
    // unwritten never holds indeterminate bytes.
    ClipWork work{};
    transform_vertices(camera, tables);
    build_texture_frames(tables);
    for (int p = 0; p < tables.polygon_count; ++p) {
        const PolygonRecord& polygon = tables.polygons[p];
        const ClippedOutline clipped = clip_to_view(tables.camera_vertices, polygon, work);
        if (clipped.count == 0) continue;
        const uint8_t* texture = texture_for_id(polygon.texture_id);
        if (texture == nullptr) continue;
        // The rasteriser takes the count as one byte; it never exceeds 28 here.
        draw(polygon.frame, uint8_t(clipped.count & 0xFF), clipped.points, TextureImage{texture});
    }
}

namespace {

// The geometry on this thread, the polygons drawn in bands already started.
// A run-time error in the geometry comes after the polygons before it were
// drawn, as on one thread, unless one of those drawings stops first.
void render_scene_in_bands(const CameraState& camera, const SceneTables& tables)
{
    try {
        render_scene_with(camera, tables, queue_polygon);
    } catch (...) {
        draw_queued_polygons();
        throw;
    }
    draw_queued_polygons();
}

}  // namespace

void render_scene(const CameraState& camera, const SceneTables& tables)
{
    if (!frame_drawn_in_bands()) {
        render_scene_with(camera, tables, draw_textured_polygon);
        return;
    }
    begin_bands();
    render_scene_in_bands(camera, tables);
}

void render_frame(const CameraState& camera, const SceneTables& tables)
{
    if (!depth_clear_and_begin_bands()) {
        render_scene_with(camera, tables, draw_textured_polygon);
        return;
    }
    render_scene_in_bands(camera, tables);
}

}  // namespace rv
