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
struct SolvedColumns;

struct ScreenPoint {
    int16_t x, y;
};

struct ScreenEdge {
    int16_t x1, y1, x2, y2;  // y1 <= y2
    Real48 slope;            // as crossing_column stores it
};

// A polygon's projected points and sorted edge table, the work tables of
// one call; entries are numbered from 1 as the boundary is, entry 0 is
// unused. A frame drawn in bands makes them once for all its bands.
struct PolygonTables {
    ScreenPoint points[MAX_POLYGON_POINTS + 1];
    ScreenEdge edges[MAX_POLYGON_POINTS + 1];
    int count;
    int16_t min_y, max_y;
};

// The tables of a polygon; false for one with no point (no row to start
// from) or more than the tables hold, which draws nothing.
bool prepare_polygon(uint8_t count, const Point3* points, PolygonTables& tab);

// The on-screen columns that the polygon's on-screen rows can reach, first
// to last (first > last: none). Every crossing lies between the columns of
// its edge's two points, so the points' columns bound them.
struct ColumnRange {
    int first, last;
};
ColumnRange polygon_column_range(const PolygonTables& tab);

// Rows first..last of the screen.
struct RowSpan {
    int first, last;
};

// The polygon's rows in spans[0..span_count-1] (in order, top to bottom), as
// draw_textured_polygon draws them, by one of the threads of a frame drawn
// in bands: its own stage arrays (fast) and depth moves (moves); polygon is
// its place in the frame's table order. On the fast path the rows take their
// columns from columns, as far as they are solved (use_columns).
void draw_textured_polygon_rows(uint32_t polygon, const TextureFrame& frame,
                                const PolygonTables& tab, const TextureImage& texture,
                                const SolvedColumns& columns, const RowSpan* spans, int span_count,
                                FastPolygon& fast, BandMoves& moves);

}  // namespace rv
