#include "raster/fast_span.h"

#include <algorithm>
#include <cmath>

#include "raster/fast_depth.h"
#include "scene/real48_fast.h"

namespace rv {

namespace {

// s' and t' below 2^31 in magnitude truncate to 32-bit integers; larger ones
// take the reference lookup, whose 32-bit conversions saturate.
constexpr double TEXEL_COORDINATE_LIMIT = 2147483648.0;
constexpr double TEXTURE_SCALE = 10.0;  // texels per scene unit along each axis

// Narrows x and says whether the value was ordinary.
bool narrow_to_bits(extended x, uint64_t& bits)
{
    return finish_narrowing(split40(x), bits);
}

extended widen_bits(uint64_t bits)
{
    return extended(double_of_bits(bits));
}

// k1 and k2 of column x, as screen_to_plane's steps 1 to 3 make them: den
// anew for each, the same operations in the same order. A zero den gives an
// infinity or not-a-number here (the coprocessor's exceptions are masked), so
// the column is marked unusual and the reference raises the error.
void solve_column(FastPolygon& p, int x)
{
    const extended px = extended(x);
    const extended den = (p.az * px - p.cx_az) - p.sx_ax;
    uint64_t k1, k2;
    const bool ok1 = narrow_to_bits(((p.sx_bx - p.bz * px) + p.cx_bz) / den, k1);
    const bool ok2 = narrow_to_bits(((p.sx_ox - p.oz * px) + p.cx_oz) / den, k2);
    p.k1[x] = double_of_bits(k1);
    p.k2[x] = double_of_bits(k2);
    p.column_unusual[x] = !(ok1 && ok2);
}

// Columns are solved when a row first needs them; a column solved but never
// used has no effect, since its failures only mark it.
void cover_columns(FastPolygon& p, int xa, int xb)
{
    if (p.first_column > p.last_column) {
        for (int x = xa; x <= xb; ++x) solve_column(p, x);
        p.first_column = xa;
        p.last_column = xb;
        return;
    }
    for (int x = xa; x < p.first_column; ++x) solve_column(p, x);
    for (int x = p.last_column + 1; x <= xb; ++x) solve_column(p, x);
    p.first_column = std::min(p.first_column, xa);
    p.last_column = std::max(p.last_column, xb);
}

// Steps 4 and 5: m1 = (((A.z*k1)*py + B.z*py) - (A.z*k1)*cy) - cy*B.z, and m2
// likewise with O.z and k2.
void solve_m(FastPolygon& p, int xa, int xb, extended py)
{
    const extended bz_py = p.bz * py;
    const extended oz_py = p.oz * py;
    for (int x = xa; x <= xb; ++x) {
        const extended az_k1 = p.az * extended(p.k1[x]);
        const extended az_k2 = p.az * extended(p.k2[x]);
        bool ok = narrow_to_bits(((az_k1 * py + bz_py) - az_k1 * p.cy) - p.cy_bz, p.m1[x]);
        ok &= narrow_to_bits(((az_k2 * py + oz_py) - az_k2 * p.cy) - p.cy_oz, p.m2[x]);
        p.unusual[x] = p.column_unusual[x] || !ok;
    }
}

// Step 6: t = (((SY*A.y)*k2 + SY*O.y) - m2) / ((m1 - (SY*A.y)*k1) - SY*B.y).
void solve_t(FastPolygon& p, int xa, int xb)
{
    for (int x = xa; x <= xb; ++x) {
        const extended k1 = p.k1[x];
        const extended k2 = p.k2[x];
        const extended num = (p.sy_ay * k2 + p.sy_oy) - widen_bits(p.m2[x]);
        const extended den = (widen_bits(p.m1[x]) - p.sy_ay * k1) - p.sy_by;
        p.unusual[x] |= !narrow_to_bits(num / den, p.t[x]);
    }
}

// Step 7: s = t*k1 + k2, from the stored t.
void solve_s(FastPolygon& p, int xa, int xb)
{
    for (int x = xa; x <= xb; ++x)
        p.unusual[x] |= !narrow_to_bits(
            widen_bits(p.t[x]) * extended(p.k1[x]) + extended(p.k2[x]), p.s[x]);
}

// The pixel's depth: (A.z*s + B.z*t) + O.z.
void solve_depth(FastPolygon& p, int xa, int xb)
{
    for (int x = xa; x <= xb; ++x)
        p.unusual[x] |= !narrow_to_bits(
            (p.az * widen_bits(p.s[x]) + p.bz * widen_bits(p.t[x])) + p.oz, p.depth[x]);
}

// The reference lookup takes s' = N(s*10) and col = Trunc(s' - w*Trunc(s'/w)).
// s*10 is exact in a double (a 40-bit significand times 1010b), so s' is the
// store rule applied to it. For |s'| < 2^31: the quotient s'/w, rounded to
// 64 bits, never reaches the next integer (s' has 40 bits, w is a byte), so
// Trunc(s'/w) = Trunc(s')/w in integer division toward zero; s' - w*q is
// exact, and its truncation is Trunc(s') - w*q, that is Trunc(s') % w. The
// same holds for t' and h.
uint8_t fast_texel(const TextureImage& texture, uint64_t s, uint64_t t)
{
    const int32_t w = texture.width();
    const int32_t h = texture.height();
    uint64_t sp, tp;
    const bool ok = narrow_exact_double(double_of_bits(s) * TEXTURE_SCALE, sp) &
                    narrow_exact_double(double_of_bits(t) * TEXTURE_SCALE, tp);
    const double sd = double_of_bits(sp);
    const double td = double_of_bits(tp);
    if (!ok || w == 0 || h == 0 || !(std::fabs(sd) < TEXEL_COORDINATE_LIMIT) ||
        !(std::fabs(td) < TEXEL_COORDINATE_LIMIT)) [[unlikely]]
        return reference_texel_at(texture, real48_of_bits(s), real48_of_bits(t));
    const int64_t col = int32_t(sd) % w;
    const int64_t row = int32_t(td) % h;
    // As the reference: rows count up from the last stored one, and an index
    // outside the texture is brought back into it.
    const int64_t size = int64_t(w) * h;
    int64_t index = (h - 1 - row) * w + col;
    if (index < 0 || index >= size) index = ((index % size) + size) % size;
    return texture.pixels()[index];
}

// The depth test and the colouring, column by column as the reference walks
// the row.
void finish_row(FastPolygon& p, int xa, int xb, int y)
{
    for (int x = xa; x <= xb; ++x) {
        if (p.unusual[x]) [[unlikely]] {
            reference_pixel_work(*p.frame, p.texture, x, y, p.inside[x]);
            continue;
        }
        ++plane_solve_count;
        if (plane_solve_observer) [[unlikely]]
            plane_solve_observer(*p.frame, x, y, real48_of_bits(p.s[x]), real48_of_bits(p.t[x]),
                                 real48_of_bits(p.depth[x]));
        const double depth = double_of_bits(p.depth[x]);
        const double stored = double_of_real48(depth_read_fast(x, y));
        // Nearer or exactly as near passes, and so does an empty entry.
        if (!(stored >= depth || stored == 0.0)) continue;
        depth_write_fast(x, y, real48_of_bits(p.depth[x]));
        if (p.inside[x]) back_buffer[y * SCREEN_WIDTH + x] = fast_texel(p.texture, p.s[x], p.t[x]);
    }
}

}  // namespace

void fast_begin_polygon(FastPolygon& p, const TextureFrame& frame, const TextureImage& texture)
{
    p.frame = &frame;
    p.texture = texture;
    const extended ax = W(frame.axis_s.x), ay = W(frame.axis_s.y);
    const extended bx = W(frame.axis_t.x), by = W(frame.axis_t.y);
    const extended ox = W(frame.origin.x), oy = W(frame.origin.y);
    p.az = W(frame.axis_s.z);
    p.bz = W(frame.axis_t.z);
    p.oz = W(frame.origin.z);
    p.sx = W(scale_x);
    const extended sy = W(scale_y);
    p.cx = extended(centre_x);
    p.cy = extended(centre_y);
    p.cx_az = p.cx * p.az;
    p.sx_ax = p.sx * ax;
    p.sx_bx = p.sx * bx;
    p.cx_bz = p.cx * p.bz;
    p.sx_ox = p.sx * ox;
    p.cx_oz = p.cx * p.oz;
    p.cy_bz = p.cy * p.bz;
    p.cy_oz = p.cy * p.oz;
    p.sy_ay = sy * ay;
    p.sy_oy = sy * oy;
    p.sy_by = sy * by;
    p.first_column = 1;
    p.last_column = 0;
}

void fast_walk_row(FastPolygon& p, const int16_t* at, int count, int y)
{
    // Rows off the screen have no pixel work at all.
    if (count == 0 || y < 0 || y >= SCREEN_HEIGHT) return;
    bool inside = true;
    int next_crossing = 2;
    if (count >= 2 && at[2] == at[1]) next_crossing = 3;
    for (int x = at[1]; x <= at[count]; ++x) {
        if (next_crossing < count && at[next_crossing + 1] == at[next_crossing])
            next_crossing += 2;
        if (next_crossing <= count && x == at[next_crossing]) {
            inside = !inside;
            ++next_crossing;
        }
        if (uint32_t(x) < uint32_t(SCREEN_WIDTH)) p.inside[x] = inside;
    }
    const int xa = std::max<int>(at[1], 0);
    const int xb = std::min<int>(at[count], SCREEN_WIDTH - 1);
    if (xa > xb) return;
    cover_columns(p, xa, xb);
    const extended py = extended(y);
    solve_m(p, xa, xb, py);
    solve_t(p, xa, xb);
    solve_s(p, xa, xb);
    solve_depth(p, xa, xb);
    finish_row(p, xa, xb, y);
}

}  // namespace rv
