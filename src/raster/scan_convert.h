// scan_convert.h - one clipped polygon into back_buffer, textured and depth-tested
#pragma once

#include <cstdint>

#include "raster/raster_path.h"
#include "scene/records.h"

namespace rv {

constexpr int MAX_POLYGON_POINTS = 100;

// On the path raster_path names (raster_path.h). points are 0-based here (the first boundary point at points[0]); count above
// MAX_POLYGON_POINTS draws nothing.
void draw_textured_polygon(const TextureFrame& frame, uint8_t count, const Point3* points,
                           const TextureImage& texture);

}  // namespace rv
