// span_fast.cpp - the fast path's driver: a row's columns, its stages in
// order, its texel indices, and its depth tests in segments between the
// pixels the reference does
#include "raster/span_fast.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "raster/band_moves.h"
#include "raster/depth_fast.h"
#include "raster/depth_test.h"
#include "raster/pixel_work.h"
#include "raster/span_stages.h"
#include "raster/span_walk.h"
#include "scene/program_state.h"
#include "scene/real48_fast.h"

namespace rv {

namespace {

// s' and t' below 2^31 in magnitude truncate to 32-bit integers; larger ones
// take the reference lookup, whose 32-bit conversions saturate.
constexpr uint64_t TEXEL_COORDINATE_LIMIT_BITS = std::bit_cast<uint64_t>(2147483648.0);

// Column x, on the format's quicker solve where it takes the column.
void solve_column(FastPolygon& p, int x)
{
    if (!solve_column_quickly(p, x)) solve_column_in_working_format(p, x);
}

}  // namespace

// k1 and k2 of column x, as screen_to_plane's column_coefficient makes them:
// den anew for each, the same operations in the same order. A zero den gives an
// infinity or not-a-number here (the coprocessor's exceptions are masked), so
// the column is marked unusual and the reference skips its pixels.
void solve_column_in_working_format(FastPolygon& p, int x)
{
    const extended px = extended(x);
    const extended den = (p.az * px - p.cx_az) - p.sx_ax;
    uint64_t k1, k2;
    const bool ok1 = narrow_to_bits(((p.sx_bx - p.bz * px) + p.cx_bz) / den, k1);
    const bool ok2 = narrow_to_bits(((p.sx_ox - p.oz * px) + p.cx_oz) / den, k2);
    p.k1[x] = double_of_bits(k1);
    p.k2[x] = double_of_bits(k2);
    p.column_unusual[x] = ok1 && ok2 ? 0 : 1;
    stage_column(p, x);
}

namespace {

// Columns a..b, taken from the columns solved beforehand where they are
// done, solved here otherwise.
void take_columns(FastPolygon& p, int a, int b)
{
    if (p.solved == nullptr) {
        fast_solve_columns(p, a, b);
        return;
    }
    const SolvedColumns& s = *p.solved;
    int x = a;
    if (const int before = std::min(b, s.first - 1); x <= before) {
        fast_solve_columns(p, x, before);
        x = before + 1;
    }
    while (x <= std::min(b, s.last)) {
        const int chunk = (x - s.first) / COLUMN_CHUNK;
        const int end = std::min({b, s.last, s.first + (chunk + 1) * COLUMN_CHUNK - 1});
        if (s.done[chunk].load(std::memory_order_acquire))
            copy_columns(s.columns, p, x, end);
        else
            fast_solve_columns(p, x, end);
        x = end + 1;
    }
    if (x <= b) fast_solve_columns(p, x, b);
}

// Columns are solved (or taken) when a row first needs them; a column solved
// but never used has no effect, since its failures only mark it.
void cover_columns(FastPolygon& p, int xa, int xb)
{
    if (p.first_column > p.last_column) {
        take_columns(p, xa, xb);
        p.first_column = xa;
        p.last_column = xb;
        return;
    }
    take_columns(p, xa, p.first_column - 1);
    take_columns(p, p.last_column + 1, xb);
    p.first_column = std::min(p.first_column, xa);
    p.last_column = std::max(p.last_column, xb);
}

// The reference lookup takes s' = N(s*10) and col = Trunc(s' - w*Trunc(s'/w)).
// s*10 is exact in a double (a 40-bit significand times 1010b), so s' is the
// store rule applied to it. For |s'| < 2^31 with n = Trunc(s'): the quotient
// s'/w rounded to 64 bits never reaches the next integer (s' has 40 bits, w
// is a byte), so Trunc(s'/w) = Trunc(n/w); s' - w*q is exact, and its
// truncation is n - w*q. Trunc(n/w) is taken from n/w in double precision,
// which cannot cross an integer either: n/w lies at least 1/w from the next
// one, far more than half a unit of its 53-bit rounding. The same holds for
// t' and h. The result is the byte's index as the reference forms it (which
// may lie outside the texture, see texel_of), or NO_TEXEL where the
// reference lookup must judge (coordinates beyond 2^31, an empty texture).
constexpr int32_t NO_TEXEL = INT32_MIN;

ROOMVIEW_CLONES_FOR_WIDER_VECTORS
void solve_texel_indices(const uint64_t* __restrict s, const uint64_t* __restrict t,
                         int32_t* __restrict texel, int n, int32_t w, int32_t h)
{
    // Divisors for the quotients below, never zero (an empty texture is left
    // to the reference).
    const double wd = w == 0 ? 1.0 : w, hd = h == 0 ? 1.0 : h;
    for (int i = 0; i < n; ++i) {
        uint64_t sp, tp;
        const bool s_ok = narrow_exact_double(double_of_bits(s[i]) * double(TEXTURE_SCALE), sp);
        const bool t_ok = narrow_exact_double(double_of_bits(t[i]) * double(TEXTURE_SCALE), tp);
        // Magnitudes compared as the doubles' bits.
        const bool ok = s_ok & t_ok & (w != 0) & (h != 0) &
                        ((sp & ~DOUBLE_SIGN) < TEXEL_COORDINATE_LIMIT_BITS) &
                        ((tp & ~DOUBLE_SIGN) < TEXEL_COORDINATE_LIMIT_BITS);
        const uint64_t keep = 0 - uint64_t(ok);
        const int32_t ns = int32_t(double_of_bits(sp & keep));
        const int32_t nt = int32_t(double_of_bits(tp & keep));
        const int32_t col = ns - w * int32_t(double(ns) / wd);
        const int32_t row = nt - h * int32_t(double(nt) / hd);
        // Rows count up from the last stored one.
        const int32_t index = (h - 1 - row) * w + col;
        texel[i] = (index & int32_t(keep)) | (NO_TEXEL & ~int32_t(keep));
    }
}

void solve_texels(FastPolygon& p, int xa, int xb)
{
    solve_texel_indices(p.s + xa, p.t + xa, p.texel + xa, xb - xa + 1, p.texture.width(),
                        p.texture.height());
}

// The texture's pixels and their count, taken once for a run of pixels (the
// texture is read only): locals, which the picture's byte stores cannot
// reach, so they are not read again for every pixel.
struct TexelSource {
    const uint8_t* pixels;
    int64_t size;
};

TexelSource texel_source(const FastPolygon& p)
{
    return TexelSource{p.texture.pixels(), int64_t(p.texture.width()) * p.texture.height()};
}

uint8_t texel_of(const FastPolygon& p, const TexelSource& source, int x)
{
    const int64_t size = source.size;
    int64_t index = p.texel[x];
    if (index >= 0 && index < size) [[likely]]
        return source.pixels[index];
    if (index == NO_TEXEL)
        return reference_texel_at(p.texture, real48_of_bits(p.s[x]), real48_of_bits(p.t[x]));
    // As the reference: an index outside the texture is brought back into it.
    return source.pixels[((index % size) + size) % size];
}

// The depth moves of one segment: through the driver's inline move, entry by
// entry, or straight in the block's bytes once the segment is checked.
struct DriverMoves {
    const DepthMoveEnds& ends;
    int y;
    uint64_t read(int x) const { return depth_read_fast(ends, x, y); }
    void write(int x, uint64_t packed) const { depth_write_fast(ends, x, y, packed); }
};

struct DirectMoves {
    uint8_t* row;
    int written_x = -1;
    uint32_t writes = 0;
    uint64_t last_written = 0;
    uint64_t read(int x) const { return depth_direct_read(row, x); }
    void write(int x, uint64_t packed)
    {
        depth_direct_write(row, x, packed);
        written_x = x;
        ++writes;
        last_written = packed;
    }
};

// Columns xa..xb of row y, none of them unusual: the depth entries read, then
// tested and written, and the passing pixels coloured, in column order. The
// reads come before the writes of the segment, but no two pixels share an
// entry, so every entry sees the same read and the same write as in the
// reference order. The moves are taken and given back by value: a local,
// which the picture's byte stores cannot reach, keeps its record of the
// writes in registers.
template <typename Moves>
Moves test_and_colour(FastPolygon& p, int xa, int xb, int y, Moves moves, uint64_t& solves)
{
    for (int x = xa; x <= xb; ++x) {
        if (plane_solve_observer) [[unlikely]]
            plane_solve_observer(*p.frame, x, y, real48_of_bits(p.s[x]), real48_of_bits(p.t[x]),
                                 real48_of_bits(p.depth[x]));
        p.stored[x] = moves.read(x);
    }
    solves += uint64_t(xb - xa + 1);
    uint8_t* row = frame_target.back_buffer + y * SCREEN_WIDTH;
    const TexelSource source = texel_source(p);
    for (int x = xa; x <= xb; ++x) {
        if (!depth_passes(double_of_packed(p.stored[x]), double_of_bits(p.depth[x]))) continue;
        moves.write(x, packed_of_bits(p.depth[x]));
        if (p.inside[x]) row[x] = texel_of(p, source, x);
    }
    return moves;
}

// A drawing thread of a frame in bands: every move of the frame was checked
// once, and the thread keeps its own record of them.
void finish_band_segment(FastPolygon& p, int xa, int xb, int y)
{
    BandMoves& band = *p.band;
    const DirectMoves moves =
        test_and_colour(p, xa, xb, y, DirectMoves{band.block + depth_entry_offset(0, y)}, band.solves);
    band.note_read(uint32_t(xb - xa + 1), depth_entry_offset(xb, y), p.stored[xb]);
    if (moves.writes != 0)
        band.note_write(moves.writes, depth_entry_offset(moves.written_x, y), moves.last_written);
}

void finish_segment(FastPolygon& p, int xa, int xb, int y)
{
    if (p.band != nullptr) {
        finish_band_segment(p, xa, xb, y);
        return;
    }
    const DepthMoveEnds ends = depth_move_ends();
    if (uint8_t* row = depth_segment_row(ends, xa, xb, y)) [[likely]] {
        const DirectMoves moves = test_and_colour(p, xa, xb, y, DirectMoves{row}, plane_solve_count);
        depth_segment_settle(ends, y, xb, p.stored[xb], moves.written_x, moves.last_written);
        return;
    }
    test_and_colour(p, xa, xb, y, DriverMoves{ends, y}, plane_solve_count);
}

// The row in segments between unusual pixels, which the reference does in
// their place.
void finish_row(FastPolygon& p, int xa, int xb, int y)
{
    int x = xa;
    while (x <= xb) {
        int u = x;
        while (u <= xb && p.unusual[u] == 0) ++u;
        if (u > x) finish_segment(p, x, u - 1, y);
        if (u > xb) break;
        if (p.band != nullptr)
            band_pixel_work(*p.band, *p.frame, p.texture, u, y, p.inside[u] != 0);
        else
            reference_pixel_work(*p.frame, p.texture, u, y, p.inside[u] != 0);
        x = u + 1;
    }
}

// x as a double, and whether that is exact.
bool exact_double(extended x, double& out)
{
    out = double(x);
    return extended(out) == x;
}

}  // namespace

bool fast_begin_polygon(FastPolygon& p, const TextureFrame& frame, const TextureImage& texture)
{
    p.frame = &frame;
    p.texture = texture;
    const extended ax = W(frame.axis_s.x), ay = W(frame.axis_s.y), az = W(frame.axis_s.z);
    const extended bx = W(frame.axis_t.x), by = W(frame.axis_t.y), bz = W(frame.axis_t.z);
    const extended ox = W(frame.origin.x), oy = W(frame.origin.y), oz = W(frame.origin.z);
    const extended sx = W(view.scale_x);
    const extended sy = W(view.scale_y);
    const extended cx = extended(view.centre_x);
    const extended cy = extended(view.centre_y);
    // Real48 values and 16-bit integers are exact in a double.
    p.az = StageValue(az);
    p.bz = StageValue(bz);
    p.oz = StageValue(oz);
    p.cy = StageValue(cy);
    double cx_az, cx_bz, cx_oz, cy_bz, cy_oz;
    bool exact = exact_double(cx * az, cx_az);
    exact = exact_double(cx * bz, cx_bz) && exact;
    exact = exact_double(cx * oz, cx_oz) && exact;
    exact = exact_double(cy * bz, cy_bz) && exact;
    exact = exact_double(cy * oz, cy_oz) && exact;
    p.cx_az = cx_az;
    p.cx_bz = cx_bz;
    p.cx_oz = cx_oz;
    p.cy_bz = cy_bz;
    p.cy_oz = cy_oz;
    p.sx_ax = sx * ax;
    p.sx_bx = sx * bx;
    p.sx_ox = sx * ox;
    p.sy_ay = sy * ay;
    p.sy_oy = sy * oy;
    p.sy_by = sy * by;
    p.first_column = 1;
    p.last_column = 0;
    p.solved = nullptr;
    // Handle 0 names program memory, where an entry may be one of the cells
    // the moves go through: a row's reads before its writes would then see
    // what the reference order does not.
    return exact && frame_target.depth_handle != 0;
}

void fast_solve_columns(FastPolygon& p, int xa, int xb)
{
    for (int x = xa; x <= xb; ++x) solve_column(p, x);
}

void copy_columns(const PolygonColumns& from, PolygonColumns& to, int xa, int xb)
{
    if (xa > xb) return;
    const auto copy = [xa, xb](const auto& a, auto& b) { std::copy(a + xa, a + xb + 1, b + xa); };
    copy(from.k1, to.k1);
    copy(from.k2, to.k2);
    copy(from.column_unusual, to.column_unusual);
#if ROOMVIEW_SOFT_WORKING_FORMAT
    copy(from.k1_parts, to.k1_parts);
    copy(from.k2_parts, to.k2_parts);
    copy(from.az_k1, to.az_k1);
    copy(from.az_k1_cy, to.az_k1_cy);
    copy(from.az_k2, to.az_k2);
    copy(from.az_k2_cy, to.az_k2_cy);
    copy(from.sy_ay_k1, to.sy_ay_k1);
    copy(from.t_num_k2, to.t_num_k2);
    copy(from.column_parts, to.column_parts);
#endif
}

void use_columns(FastPolygon& p, const SolvedColumns& solved)
{
    p.solved = &solved;
}

void fast_walk_row(FastPolygon& p, const int16_t* at, int count, int y)
{
    // Rows off the screen have no pixel work at all.
    if (count == 0 || y < 0 || y >= SCREEN_HEIGHT) return;
    walk_span_runs(at, count, [&](int x0, int x1, bool inside) {
        x0 = std::max(x0, 0);
        x1 = std::min(x1, SCREEN_WIDTH - 1);
        if (x0 <= x1) std::memset(p.inside + x0, inside, size_t(x1 - x0 + 1));
    });
    const int xa = std::max<int>(at[1], 0);
    const int xb = std::min<int>(at[count], SCREEN_WIDTH - 1);
    if (xa > xb) return;
    cover_columns(p, xa, xb);
    const extended py = extended(y);
    solve_stages(p, xa, xb, py);
    solve_texels(p, xa, xb);
    finish_row(p, xa, xb, y);
}

}  // namespace rv
