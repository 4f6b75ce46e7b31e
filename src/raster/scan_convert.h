// scan_convert.h - one clipped polygon into back_buffer, textured and depth-tested
#pragma once

#include <cstdint>

#include "raster/raster_path.h"
#include "scene/records.h"

namespace rv {

// On the path raster_path names (raster_path.h). points are 0-based here (the first boundary point at points[0]); count above
// MAX_POLYGON_POINTS draws nothing.
void draw_textured_polygon(const TextureFrame& frame, uint8_t count, const Point3* points,
                           const TextureImage& texture);

struct BandMoves;
struct FastPolygon;

// A frame drawn in bands deals its rows out BAND_ROWS at a time, in turn, to
// its threads; band k of n owns the rows y with (y / BAND_ROWS) % n == k.
// Rows one at a time share the work out most evenly (measured against 2 and
// 4); a row's depth entries fill whole cache lines, so neighbours do not meet.
constexpr int BAND_ROWS = 1;
bool band_owns_row(int band, int bands, int y);

// The polygon's rows that band owns, as draw_textured_polygon draws them, by
// one of the threads of a frame drawn in bands: its own stage arrays (fast)
// and depth moves (moves); polygon is its place in the frame's table order.
void draw_textured_polygon_band(uint32_t polygon, const TextureFrame& frame, uint8_t count,
                                const Point3* points, const TextureImage& texture, int band,
                                int bands, FastPolygon& fast, BandMoves& moves);

}  // namespace rv
