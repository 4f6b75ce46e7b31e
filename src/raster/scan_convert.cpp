#include "raster/scan_convert.h"

#include "raster/depth_buffer.h"
#include "raster/span_fast.h"
#include "raster/screen_to_plane.h"
#include "scene/program_state.h"

namespace rv {

RasterPath raster_path = RasterPath::FAST;
uint64_t plane_solve_count = 0;
PlaneSolveObserver plane_solve_observer = nullptr;

namespace {

constexpr extended TEXTURE_SCALE = 10.0L;  // texels per scene unit along each axis

struct ScreenPoint {
    int16_t x, y;
};

struct ScreenEdge {
    int16_t x1, y1, x2, y2;  // y1 <= y2
};

// The work tables of one call; entries are numbered from 1 as the boundary
// is, entry 0 is unused.
struct PolygonTables {
    ScreenPoint points[MAX_POLYGON_POINTS + 1];
    ScreenEdge edges[MAX_POLYGON_POINTS + 1];
    int count;
    int16_t min_y, max_y;
};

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
    const extended x = fdiv(W(scale_x) * W(p.x), W(p.z)) + extended(centre_x);
    const extended y = fdiv(W(scale_y) * W(p.y), W(p.z)) + extended(centre_y);
    return ScreenPoint{low16(round_to_int32(x)), low16(round_to_int32(y))};
}

void project_points(const Point3* points, PolygonTables& tab)
{
    for (int i = 1; i <= tab.count; ++i) tab.points[i] = project(points[i - 1]);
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
        ScreenEdge e{p.x, p.y, q.x, q.y};
        if (e.y1 > e.y2) e = ScreenEdge{q.x, q.y, p.x, p.y};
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
// slope would give can land on either side.
int16_t crossing_column(const ScreenEdge& e, int y)
{
    Real48 slope{};
    if (e.y2 != e.y1)
        slope = N(fdiv(extended(int32_t(e.x2) - e.x1), extended(int32_t(e.y2) - e.y1)));
    return low16(round_to_int32(extended(e.x1) + W(slope) * extended(y - e.y1)));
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

// The texel at plane coordinates (s, t); the texture repeats along both axes.
uint8_t reference_texel_at(const TextureImage& texture, Real48 s, Real48 t)
{
    const int32_t w = texture.width();
    const int32_t h = texture.height();
    const Real48 sp = N(W(s) * TEXTURE_SCALE);
    const Real48 tp = N(W(t) * TEXTURE_SCALE);
    // The multiple of w (or h) is a 32-bit integer product; the remainder is
    // taken in the working format before the outer truncation.
    const int32_t ws = int32_t(uint32_t(w) * uint32_t(trunc_to_int32(fdiv(W(sp), extended(w)))));
    const int32_t ht = int32_t(uint32_t(h) * uint32_t(trunc_to_int32(fdiv(W(tp), extended(h)))));
    const int64_t col = trunc_to_int32(W(sp) - extended(ws));
    const int64_t row = trunc_to_int32(W(tp) - extended(ht));
    // Rows count up from the last stored one. A point 0.1 units or more
    // outside on the negative side gives a negative remainder; the index is
    // then brought back into the texture, so only texture bytes are read.
    const int64_t size = int64_t(w) * h;
    int64_t index = (h - 1 - row) * w + col;
    if (index < 0 || index >= size) index = ((index % size) + size) % size;
    return texture.pixels()[index];
}

void reference_pixel_work(const TextureFrame& frame, const TextureImage& texture, int x, int y,
                          bool inside)
{
    // Off the screen there is no depth entry and no picture byte.
    if (!on_screen(int16_t(x), int16_t(y))) return;
    ++plane_solve_count;
    // A pixel whose plane point is undefined (its ray parallel to the plane,
    // or a value the 6-byte format cannot hold, as far from the room a
    // polygon shrinks to a few pixels) is skipped whole: no depth read or
    // write, no colour.
    Real48 s, t, plane_depth;
    if (!screen_to_plane(frame, int32_to_real48(x), int32_to_real48(y), s, t)) return;
    if (!narrow_if_in_range((W(frame.axis_s.z) * W(s) + W(frame.axis_t.z) * W(t)) +
                                W(frame.origin.z),
                            plane_depth))
        return;
    if (plane_solve_observer) [[unlikely]]
        plane_solve_observer(frame, x, y, s, t, plane_depth);
    const Real48 stored = depth_read(x, y);
    const extended ws = W(stored);
    // Nearer or exactly as near passes, and so does an empty entry.
    if (!(ws >= W(plane_depth) || ws == 0.0L)) return;
    depth_write(x, y, plane_depth);
    if (inside) back_buffer[y * SCREEN_WIDTH + x] = reference_texel_at(texture, s, t);
}

namespace {

// Even-odd walk from the first crossing in the list to the last; a pair of
// equal neighbouring crossings is stepped over without a toggle.
void walk_row(const TextureFrame& frame, const TextureImage& texture, const Crossings& c, int y)
{
    if (c.count == 0) return;
    bool inside = true;
    int next_crossing = 2;
    if (c.count >= 2 && c.at[2] == c.at[1]) next_crossing = 3;
    for (int x = c.at[1]; x <= c.at[c.count]; ++x) {
        if (next_crossing < c.count && c.at[next_crossing + 1] == c.at[next_crossing])
            next_crossing += 2;
        if (next_crossing <= c.count && x == c.at[next_crossing]) {
            inside = !inside;
            ++next_crossing;
        }
        reference_pixel_work(frame, texture, x, y, inside);
    }
}

}  // namespace

bool on_screen(int16_t x, int16_t y)
{
    return x >= 0 && x <= SCREEN_WIDTH - 1 && y >= 0 && y <= SCREEN_HEIGHT - 1;
}

void draw_textured_polygon(const TextureFrame& frame, uint8_t count, const Point3* points,
                           const TextureImage& texture)
{
    // No point, no row to start from.
    if (count > MAX_POLYGON_POINTS || count == 0) return;
    PolygonTables tab;
    tab.count = count;
    project_points(points, tab);
    build_edges(tab);
    sort_edges(tab);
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
        walk_row(frame, texture, c, y);
    }
}

}  // namespace rv
