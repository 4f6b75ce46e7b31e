// scan_convert.cpp - one clipped polygon projected, its edges sorted and its
// rows walked, each row's pixels done by the reference or the fast path
#include "raster/scan_convert.h"

#include <algorithm>

#include "raster/band_moves.h"
#include "raster/pixel_work.h"
#include "raster/span_fast.h"
#include "raster/span_walk.h"
#include "scene/program_state.h"

namespace rv {

namespace {

struct Crossings {
    int16_t at[MAX_POLYGON_POINTS + 1];  // from 1, in edge-table order
    int count;
};

// A 16-bit target takes the low 16 bits of the 32-bit conversion.
int16_t low16(int32_t v)
{
    return int16_t(uint16_t(uint32_t(v)));
}

ScreenPoint project(const Point3& p)
{
    // Product, then quotient, then the exact integer centre.
    const extended x = fdiv(W(view.scale_x) * W(p.x), W(p.z)) + extended(view.centre_x);
    const extended y = fdiv(W(view.scale_y) * W(p.y), W(p.z)) + extended(view.centre_y);
    return ScreenPoint{low16(round_to_int32(x)), low16(round_to_int32(y))};
}

void project_points(const Point3* points, PolygonTables& tab)
{
    for (int i = 1; i <= tab.count; ++i) tab.points[i] = project(points[i - 1]);
}

Real48 edge_slope(const ScreenEdge& e)
{
    if (e.y2 == e.y1) return Real48{};
    return N(fdiv(extended(int32_t(e.x2) - e.x1), extended(int32_t(e.y2) - e.y1)));
}

void build_edges(PolygonTables& tab)
{
    tab.min_y = tab.points[1].y;
    tab.max_y = tab.points[1].y;
    for (int i = 1; i <= tab.count; ++i) {
        const ScreenPoint p = tab.points[i];
        const ScreenPoint q = tab.points[i == tab.count ? 1 : i + 1];
        if (p.y < tab.min_y) tab.min_y = p.y;
        if (p.y > tab.max_y) tab.max_y = p.y;
        ScreenEdge e{p.x, p.y, q.x, q.y, Real48{}};
        if (e.y1 > e.y2) e = ScreenEdge{q.x, q.y, p.x, p.y, Real48{}};
        e.slope = edge_slope(e);
        tab.edges[i] = e;
    }
}

// The first end's column plus half the second's (halved toward zero), in
// 16-bit arithmetic; not the midpoint.
int16_t edge_key(const ScreenEdge& e)
{
    return int16_t(e.x1 + int16_t(e.x2 / 2));
}

// Exchange sort that starts over from the front after every exchange; equal
// keys are never exchanged, so they keep their boundary order.
void sort_edges(PolygonTables& tab)
{
    if (tab.count < 2) return;
    int i = 2;
    for (;;) {
        if (edge_key(tab.edges[i - 1]) > edge_key(tab.edges[i])) {
            const ScreenEdge held = tab.edges[i - 1];
            tab.edges[i - 1] = tab.edges[i];
            tab.edges[i] = held;
            i = 2;
        } else if (i == tab.count) {
            return;
        } else {
            ++i;
        }
    }
}

// Where the edge meets row y, from the slope as stored: a half that the exact
// slope would give can land on either side. The slope depends on the edge
// alone (and cannot fail: |dx| < 2^17, dy a nonzero integer), so it is stored
// once with the edge, the same operations on the same operands as every row
// would make.
int16_t crossing_column(const ScreenEdge& e, int y)
{
    return low16(round_to_int32(extended(e.x1) + W(e.slope) * extended(y - e.y1)));
}

void find_crossings(const PolygonTables& tab, int y, Crossings& c)
{
    c.count = 0;
    for (int i = 1; i <= tab.count; ++i) {
        const ScreenEdge& e = tab.edges[i];
        if (e.y1 <= y && y <= e.y2) c.at[++c.count] = crossing_column(e, y);
    }
}

}  // namespace

bool prepare_polygon(uint8_t count, const Point3* points, PolygonTables& tab)
{
    if (count > MAX_POLYGON_POINTS || count == 0) return false;
    tab.count = count;
    project_points(points, tab);
    build_edges(tab);
    sort_edges(tab);
    return true;
}

ColumnRange polygon_column_range(const PolygonTables& tab)
{
    if (tab.max_y < 0 || tab.min_y > SCREEN_HEIGHT - 1) return ColumnRange{1, 0};
    int16_t low = tab.points[1].x, high = tab.points[1].x;
    for (int i = 2; i <= tab.count; ++i) {
        low = std::min(low, tab.points[i].x);
        high = std::max(high, tab.points[i].x);
    }
    return ColumnRange{std::max<int>(low, 0), std::min<int>(high, SCREEN_WIDTH - 1)};
}

void draw_textured_polygon(const TextureFrame& frame, uint8_t count, const Point3* points,
                           const TextureImage& texture)
{
    PolygonTables tab;
    if (!prepare_polygon(count, points, tab)) return;
    Crossings c;
    FastPolygon fast;
    if (raster_path == RasterPath::FAST && fast_begin_polygon(fast, frame, texture)) {
        for (int y = tab.min_y; y <= tab.max_y; ++y) {
            find_crossings(tab, y, c);
            fast_walk_row(fast, c.at, c.count, y);
        }
        return;
    }
    for (int y = tab.min_y; y <= tab.max_y; ++y) {
        find_crossings(tab, y, c);
        walk_span(c.at, c.count, [&](int x, bool inside) {
            reference_pixel_work(frame, texture, x, y, inside);
        });
    }
}

void draw_textured_polygon_rows(uint32_t polygon, const TextureFrame& frame,
                                const PolygonTables& tab, const TextureImage& texture,
                                const SolvedColumns& columns, const RowSpan* spans, int span_count,
                                FastPolygon& fast, BandMoves& moves)
{
    Crossings c;
    bool begun = false, on_fast_path = false;
    for (int k = 0; k < span_count; ++k) {
        // Rows off the screen have no pixel work on either path; a polygon
        // with no row in the spans is not begun at all.
        const int last = std::min<int>({tab.max_y, SCREEN_HEIGHT - 1, spans[k].last});
        const int first = std::max<int>({tab.min_y, 0, spans[k].first});
        if (first > last) continue;
        if (!begun) {
            begun = true;
            on_fast_path = raster_path == RasterPath::FAST && fast_begin_polygon(fast, frame, texture);
            if (on_fast_path) use_columns(fast, columns);
            fast.band = &moves;
        }
        for (int y = first; y <= last; ++y) {
            moves.start_row(polygon, y);
            find_crossings(tab, y, c);
            if (on_fast_path) {
                fast_walk_row(fast, c.at, c.count, y);
                continue;
            }
            walk_span(c.at, c.count, [&](int x, bool inside) {
                band_pixel_work(moves, frame, texture, x, y, inside);
            });
        }
    }
}

}  // namespace rv
