// span_fast.cpp - the fast path's row stages, texel indices and depth moves
#include "raster/span_fast.h"

#include <algorithm>
#include <bit>
#include <climits>

#include "raster/depth_fast.h"
#include "raster/span_walk.h"
#include "scene/program_state.h"
#include "scene/real48_fast.h"

namespace rv {

namespace {

// s' and t' below 2^31 in magnitude truncate to 32-bit integers; larger ones
// take the reference lookup, whose 32-bit conversions saturate.
constexpr uint64_t TEXEL_COORDINATE_LIMIT_BITS = std::bit_cast<uint64_t>(2147483648.0);

// Narrows x and says whether the value was ordinary.
bool narrow_to_bits(extended x, uint64_t& bits)
{
#if ROOMVIEW_SOFT_WORKING_FORMAT
    // The software format's cut to 53 bits serves every magnitude.
    return finish_rounded_narrowing(round53(x), bits);
#else
    return finish_narrowing(split40(x), bits);
#endif
}

extended widen_bits(uint64_t bits)
{
#if ROOMVIEW_SOFT_WORKING_FORMAT
    // A narrowed value is zero or a normal double, which widens field by
    // field. Any other (an unusual pixel's) gives some value of its bits,
    // which only that pixel's later stages read, and the reference redoes it.
    const uint64_t magnitude = bits & ~DOUBLE_SIGN;
    const uint16_t sign = uint16_t(bits >> 48) & EXTENDED_SIGN;
    if (magnitude == 0) return SoftExtended{0, sign};
    return SoftExtended{EXTENDED_INTEGER_BIT | bits << 11,
                        uint16_t(sign | ((magnitude >> DOUBLE_FRACTION_BITS) - 1023 + EXTENDED_BIAS))};
#else
    return extended(double_of_bits(bits));
#endif
}

#if ROOMVIEW_SOFT_WORKING_FORMAT
// The row stages' products of the stored k1 and k2, the same operations on
// the same operands as each row would make, kept taken apart.
void solve_column_parts(FastPolygon& p, int x)
{
    using namespace soft;
    bool ok = true;
    const extended k1 = p.k1[x], k2 = p.k2[x];
    const extended az_k1 = p.az * k1, az_k2 = p.az * k2;
    p.k1_parts[x] = parts_of(k1, ok);
    p.k2_parts[x] = parts_of(k2, ok);
    p.az_k1[x] = parts_of(az_k1, ok);
    p.az_k1_cy[x] = parts_of(az_k1 * p.cy, ok);
    p.az_k2[x] = parts_of(az_k2, ok);
    p.az_k2_cy[x] = parts_of(az_k2 * p.cy, ok);
    p.sy_ay_k1[x] = parts_of(p.sy_ay * k1, ok);
    p.t_num_k2[x] = parts_of(p.sy_ay * k2 + p.sy_oy, ok);
    p.column_parts[x] = ok;
}
#endif

// k1 and k2 of column x, as screen_to_plane's column_coefficient makes them:
// den anew for each, the same operations in the same order. A zero den gives an
// infinity or not-a-number here (the coprocessor's exceptions are masked), so
// the column is marked unusual and the reference skips its pixels.
void solve_column(FastPolygon& p, int x)
{
    const extended px = extended(x);
    const extended den = (p.az * px - p.cx_az) - p.sx_ax;
    uint64_t k1, k2;
    const bool ok1 = narrow_to_bits(((p.sx_bx - p.bz * px) + p.cx_bz) / den, k1);
    const bool ok2 = narrow_to_bits(((p.sx_ox - p.oz * px) + p.cx_oz) / den, k2);
    p.k1[x] = double_of_bits(k1);
    p.k2[x] = double_of_bits(k2);
    p.column_unusual[x] = ok1 && ok2 ? 0 : 1;
#if ROOMVIEW_SOFT_WORKING_FORMAT
    solve_column_parts(p, x);
#endif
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

// Where a row stage puts its pixels' narrowings. On the x87 in two passes
// over the row: round53 in the stage's loop, the integer half for the whole
// row at once. Every value narrowed so is zero or far above 2^-960: a sum of
// products of at most three 6-byte values and screen coordinates (nonzero
// ones about 2^-450 or more), or, for t, the quotient of two such with a
// divisor below 2^400. On the software format the fields are at hand and
// each pixel is narrowed at once.
struct StageOut {
    uint64_t* bits;
#if !ROOMVIEW_SOFT_WORKING_FORMAT
    double* rounded;
    double* rest;
#endif
};

void put(FastPolygon& p, const StageOut& out, int x, extended v)
{
#if ROOMVIEW_SOFT_WORKING_FORMAT
    p.unusual[x] |= narrow_to_bits(v, out.bits[x]) ? 0 : 1;
#else
    (void)p;
    const Round53 r = round53(v);
    out.rounded[x] = r.d;
    out.rest[x] = r.rest;
#endif
}

void finish(FastPolygon& p, int xa, int xb, const StageOut& out)
{
#if ROOMVIEW_SOFT_WORKING_FORMAT
    (void)p, (void)xa, (void)xb, (void)out;
#else
    finish_rounded_narrowings(out.rounded + xa, out.rest + xa, out.bits + xa, p.unusual + xa,
                              xb - xa + 1);
#endif
}

// The stage's values into bits; second: the stage's second value (m2), whose
// narrowings in progress need arrays of their own on the x87.
StageOut stage_out(FastPolygon& p, uint64_t* bits, bool second = false)
{
#if ROOMVIEW_SOFT_WORKING_FORMAT
    (void)p, (void)second;
    return StageOut{bits};
#else
    return second ? StageOut{bits, p.rounded2, p.rest2} : StageOut{bits, p.rounded, p.rest};
#endif
}

#if ROOMVIEW_SOFT_WORKING_FORMAT
// The row stages on values taken apart (soft_chain.h): each gives the
// pixel's narrowings as put would from the same expression in SoftExtended.

void narrowed_into(FastPolygon& p, uint64_t* bits, int x, SoftParts v)
{
    p.unusual[x] |= soft::narrowed_bits(v, bits[x]) ? 0 : 1;
}

// py and the row's products of it, and the products of cy, for m1 and m2.
struct RowParts {
    SoftParts py, bz_py, oz_py, cy_bz, cy_oz;
};

void m_from_parts(FastPolygon& p, int x, const RowParts& r)
{
    using namespace soft;
    narrowed_into(p, p.m1, x,
                  subtract(subtract(add(multiply(p.az_k1[x], r.py), r.bz_py), p.az_k1_cy[x]),
                           r.cy_bz));
    narrowed_into(p, p.m2, x,
                  subtract(subtract(add(multiply(p.az_k2[x], r.py), r.oz_py), p.az_k2_cy[x]),
                           r.cy_oz));
}

bool t_from_parts(FastPolygon& p, int x, SoftParts sy_by)
{
    using namespace soft;
    bool ok = true;
    const SoftParts num = subtract(p.t_num_k2[x], parts_of_double_bits(p.m2[x]));
    const SoftParts den = subtract(subtract(parts_of_double_bits(p.m1[x]), p.sy_ay_k1[x]), sy_by);
    const SoftParts t = divide(num, den, ok);
    if (ok) narrowed_into(p, p.t, x, t);
    return ok;
}

void s_from_parts(FastPolygon& p, int x)
{
    using namespace soft;
    const SoftParts t = parts_of_double_bits(p.t[x]);
    narrowed_into(p, p.s, x, add(multiply(t, p.k1_parts[x]), p.k2_parts[x]));
}

struct DepthParts {
    SoftParts az, bz, oz;
};

void depth_from_parts(FastPolygon& p, int x, const DepthParts& c)
{
    using namespace soft;
    const SoftParts s = parts_of_double_bits(p.s[x]), t = parts_of_double_bits(p.t[x]);
    narrowed_into(p, p.depth, x, add(add(multiply(c.az, s), multiply(c.bz, t)), c.oz));
}
#endif

// m1 = (((A.z*k1)*py + B.z*py) - (A.z*k1)*cy) - cy*B.z, and m2 likewise with
// O.z and k2, as screen_to_plane's row_term makes them.
void solve_m(FastPolygon& p, int xa, int xb, extended py)
{
    // A row on the screen is below 2^8, so these are exact in a double too.
    const StageValue bz_py = StageValue(p.bz * py);
    const StageValue oz_py = StageValue(p.oz * py);
#if ROOMVIEW_SOFT_WORKING_FORMAT
    bool row_ok = true;
    const RowParts row{soft::parts_of(py, row_ok), soft::parts_of(bz_py, row_ok),
                       soft::parts_of(oz_py, row_ok), soft::parts_of(p.cy_bz, row_ok),
                       soft::parts_of(p.cy_oz, row_ok)};
#endif
    const StageOut m1 = stage_out(p, p.m1), m2 = stage_out(p, p.m2, true);
    for (int x = xa; x <= xb; ++x) {
        p.unusual[x] = p.column_unusual[x];
#if ROOMVIEW_SOFT_WORKING_FORMAT
        if (row_ok && p.column_parts[x]) [[likely]] {
            m_from_parts(p, x, row);
            continue;
        }
#endif
        const extended az_k1 = p.az * extended(p.k1[x]);
        put(p, m1, x, ((az_k1 * py + bz_py) - az_k1 * p.cy) - p.cy_bz);
        const extended az_k2 = p.az * extended(p.k2[x]);
        put(p, m2, x, ((az_k2 * py + oz_py) - az_k2 * p.cy) - p.cy_oz);
    }
    finish(p, xa, xb, m1);
    finish(p, xa, xb, m2);
}

// t = (((SY*A.y)*k2 + SY*O.y) - m2) / ((m1 - (SY*A.y)*k1) - SY*B.y), the row
// condition that screen_to_plane solves.
// A zero divisor gives an infinity or not-a-number, which marks the pixel.
void solve_t(FastPolygon& p, int xa, int xb)
{
#if ROOMVIEW_SOFT_WORKING_FORMAT
    bool row_ok = true;
    const SoftParts sy_by = soft::parts_of(p.sy_by, row_ok);
#endif
    const StageOut t = stage_out(p, p.t);
    for (int x = xa; x <= xb; ++x) {
#if ROOMVIEW_SOFT_WORKING_FORMAT
        if (row_ok && p.column_parts[x] && t_from_parts(p, x, sy_by)) [[likely]]
            continue;
#endif
        const extended k1 = p.k1[x];
        const extended k2 = p.k2[x];
        const extended num = (p.sy_ay * k2 + p.sy_oy) - widen_bits(p.m2[x]);
        const extended den = (widen_bits(p.m1[x]) - p.sy_ay * k1) - p.sy_by;
        put(p, t, x, num / den);
    }
    finish(p, xa, xb, t);
}

// s = t*k1 + k2, from the stored t.
void solve_s(FastPolygon& p, int xa, int xb)
{
    const StageOut s = stage_out(p, p.s);
    for (int x = xa; x <= xb; ++x) {
#if ROOMVIEW_SOFT_WORKING_FORMAT
        if (p.column_parts[x]) [[likely]] {
            s_from_parts(p, x);
            continue;
        }
#endif
        put(p, s, x, widen_bits(p.t[x]) * extended(p.k1[x]) + extended(p.k2[x]));
    }
    finish(p, xa, xb, s);
}

// The pixel's depth: (A.z*s + B.z*t) + O.z.
void solve_depth(FastPolygon& p, int xa, int xb)
{
#if ROOMVIEW_SOFT_WORKING_FORMAT
    bool row_ok = true;
    const DepthParts parts{soft::parts_of(p.az, row_ok), soft::parts_of(p.bz, row_ok),
                           soft::parts_of(p.oz, row_ok)};
#endif
    const StageOut depth = stage_out(p, p.depth);
    for (int x = xa; x <= xb; ++x) {
#if ROOMVIEW_SOFT_WORKING_FORMAT
        if (row_ok) [[likely]] {
            depth_from_parts(p, x, parts);
            continue;
        }
#endif
        put(p, depth, x, (p.az * widen_bits(p.s[x]) + p.bz * widen_bits(p.t[x])) + p.oz);
    }
    finish(p, xa, xb, depth);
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

// Columns xa..xb of row y, none of them unusual: the depth entries read, then
// tested and written, and the passing pixels coloured, in column order. The
// reads come before the writes of the segment, but no two pixels share an
// entry, so every entry sees the same read and the same write as in the
// reference order.
void finish_segment(FastPolygon& p, int xa, int xb, int y)
{
    const DepthMoveEnds ends = depth_move_ends();
    for (int x = xa; x <= xb; ++x) {
        if (plane_solve_observer) [[unlikely]]
            plane_solve_observer(*p.frame, x, y, real48_of_bits(p.s[x]), real48_of_bits(p.t[x]),
                                 real48_of_bits(p.depth[x]));
        p.stored[x] = depth_read_fast(ends, x, y);
    }
    plane_solve_count += uint64_t(xb - xa + 1);
    uint8_t* row = back_buffer + y * SCREEN_WIDTH;
    const TexelSource source = texel_source(p);
    for (int x = xa; x <= xb; ++x) {
        const double depth = double_of_bits(p.depth[x]);
        const double stored = double_of_packed(p.stored[x]);
        // Nearer or exactly as near passes, and so does an empty entry.
        if (!(stored >= depth || stored == 0.0)) continue;
        depth_write_fast(ends, x, y, packed_of_bits(p.depth[x]));
        if (p.inside[x]) row[x] = texel_of(p, source, x);
    }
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
        if (u <= xb) reference_pixel_work(*p.frame, p.texture, u, y, p.inside[u] != 0);
        x = u + 1;
    }
}

}  // namespace

namespace {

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
    const extended sx = W(scale_x);
    const extended sy = W(scale_y);
    const extended cx = extended(centre_x);
    const extended cy = extended(centre_y);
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
    return exact;
}

void fast_walk_row(FastPolygon& p, const int16_t* at, int count, int y)
{
    // Rows off the screen have no pixel work at all.
    if (count == 0 || y < 0 || y >= SCREEN_HEIGHT) return;
    walk_span(at, count, [&](int x, bool inside) {
        if (uint32_t(x) < uint32_t(SCREEN_WIDTH)) p.inside[x] = inside;
    });
    const int xa = std::max<int>(at[1], 0);
    const int xb = std::min<int>(at[count], SCREEN_WIDTH - 1);
    if (xa > xb) return;
    cover_columns(p, xa, xb);
    const extended py = extended(y);
    solve_m(p, xa, xb, py);
    solve_t(p, xa, xb);
    solve_s(p, xa, xb);
    solve_depth(p, xa, xb);
    solve_texels(p, xa, xb);
    finish_row(p, xa, xb, y);
}

}  // namespace rv
