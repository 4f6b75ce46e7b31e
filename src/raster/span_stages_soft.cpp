// span_stages_soft.cpp - the fast path's row stages on the software format
//
// The stages evaluate each pixel's expressions on values taken apart
// (soft_chain.h), the same operations rounded the same way as in
// SoftExtended, and narrow each value at once, straight from the exact
// result of its last operation. The row is walked three times: m1 and m2,
// then t, then s and the depth together, each reading the values before it
// taken apart, as the narrowing left them. One walk doing all four stages
// makes fewer instructions but ran slower: its loop is too long for the
// processor to keep its branches and decoded instructions apart (so did
// m1, m2 and t in one walk, or t, s and the depth: fewer instructions, no
// less time). The walks run over runs of columns whose values the chains
// accept, found once per row; a pixel of any other column is evaluated as
// extended values (span_stages.h), every stage at once, and so is a t whose
// divisor is zero.
//
// Each row takes the chains made for its polygon's zeros: a texture frame
// along the axes has several zero components, and an operation with a zero
// operand is left out where its result is known. A zero A.z leaves m1 and
// m2 the same along the row, made once before the walks, and with a zero
// SY*A.y so are t and the depth: only s is left to each pixel. A B along y
// makes k1 zero on every column, and m1 with it. The other way round, the
// row's operands that the pattern leaves are never zero once py and cy are
// not, and the chains' tests of them for a zero are left out too (row 0
// takes the general walk).
//
// Where the processor has AVX-512, the walks run eight pixels at a time in
// vector lanes (span_lanes.h), the same chains on the same operands; any
// group of eight that a lane refuses, and a t made from m1 and m2 of the
// row, stay on the scalar chains here. Lanes of every stage on narrower
// vectors, measured before, lost: each 64-bit lane step (an unsigned
// comparison, a count of leading zeros, the high half of a product) takes
// several instructions where the scalar code takes one, and four AVX2 lanes
// took about 3.3 times as long per pixel as the scalar chains, the page's two
// WebAssembly lanes 4 to 5 times.
#include "raster/span_stages.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "raster/span_chains.h"
#include "raster/span_lanes.h"
#include "scene/real48_fast.h"
#include "scene/soft_chain.h"

namespace rv {

namespace {

using chains::depth_chain;
using chains::m_chain;
using chains::s_chain;
using chains::t_operands;
using TParts = chains::TOperands<SoftParts>;

extended widen_bits(uint64_t bits)
{
    // A narrowed value is zero or a normal double, which widens field by
    // field. Any other (an unusual pixel's) gives some value of its bits,
    // which only that pixel's later stages read, and the reference redoes it.
    const uint64_t magnitude = bits & ~DOUBLE_SIGN;
    const uint16_t sign = uint16_t(bits >> 48) & EXTENDED_SIGN;
    if (magnitude == 0) return SoftExtended{0, sign};
    return SoftExtended{EXTENDED_INTEGER_BIT | bits << 11,
                        uint16_t(sign | ((magnitude >> DOUBLE_FRACTION_BITS) - 1023 + EXTENDED_BIAS))};
}

void put(FastPolygon& p, uint64_t* bits, int x, extended v)
{
    p.unusual[x] |= narrow_to_bits(v, bits[x]) ? 0 : 1;
}

// The chains' narrowing, as put would make it from the same expression in
// SoftExtended: the double's bits and the value taken apart as the next
// stage reads it, unusual set where the pixel is.
struct Narrowed {
    uint64_t bits;
    bool ordinary;
    soft::Narrowing out() { return soft::Narrowing{bits, ordinary}; }
};

RowParts row_parts(const FastPolygon& p, extended py, extended bz_py, extended oz_py)
{
    using soft::parts_of;
    RowParts r;
    bool ok = true;
    r.py = parts_of(py, ok);
    r.bz_py = parts_of(bz_py, ok);
    r.oz_py = parts_of(oz_py, ok);
    r.cy_bz = parts_of(p.cy_bz, ok);
    r.cy_oz = parts_of(p.cy_oz, ok);
    r.sy_by = parts_of(p.sy_by, ok);
    r.sy_oy = parts_of(p.sy_oy, ok);
    r.az = parts_of(p.az, ok);
    r.bz = parts_of(p.bz, ok);
    r.oz = parts_of(p.oz, ok);
    r.ok = ok;
    return r;
}

unsigned zero_pattern(const FastPolygon& p)
{
    using soft::is_zero;
    return (is_zero(p.az) ? AZ_ZERO : 0u) | (is_zero(p.bz) ? BZ_ZERO : 0u) |
           (is_zero(p.oz) ? OZ_ZERO : 0u) | (is_zero(p.sy_ay) ? AY_ZERO : 0u) |
           (is_zero(p.sy_by) ? BY_ZERO : 0u) |
           (is_zero(p.bz) && is_zero(p.sx_bx) && is_zero(p.cx_bz) ? K1_ZERO : 0u);
}

bool lanes_found()
{
#if ROOMVIEW_LANES
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512cd") &&
           __builtin_cpu_supports("avx512dq");
#else
    return false;
#endif
}

const bool LANES_FOUND = lanes_found();

LaneStages lane_stages(unsigned z, bool sure)
{
#if ROOMVIEW_LANES
    if (LANES_FOUND && sure) return LANE_STAGES[z];
#endif
    (void)z;
    (void)sure;
    return LaneStages{nullptr, nullptr, nullptr};
}

// x, told to the compiler to be no zero, so that the chains' tests of it
// for a zero fold away. Said only of what is certain: a wrong one would be
// undefined behaviour, which a sanitizer build on the software format stops
// on.
[[gnu::always_inline]] inline SoftParts known_nonzero(SoftParts x)
{
    if (x.m == 0) __builtin_unreachable();
    return x;
}

// to = x field by field. A copy of the whole struct can be made as one wide
// load of x from where its fields were just stored one by one, which the
// processor cannot forward from those stores: it waits until they are
// written.
[[gnu::always_inline]] inline void store_parts(SoftParts& to, const SoftParts& x)
{
    to.m = x.m;
    to.exponent = x.exponent;
    to.sign = x.sign;
}

// A pixel whose column or row holds a value no chain accepts: every stage as
// extended values.
void extended_pixel(FastPolygon& p, int x, extended py, StageValue bz_py, StageValue oz_py)
{
    p.unusual[x] = p.column_unusual[x];
    put(p, p.m1, x, m_value(p, p.k1[x], py, bz_py, p.cy_bz));
    put(p, p.m2, x, m_value(p, p.k2[x], py, oz_py, p.cy_oz));
    put(p, p.t, x, t_value(p, x, widen_bits(p.m1[x]), widen_bits(p.m2[x])));
    put(p, p.s, x, s_value(p, x, widen_bits(p.t[x])));
    put(p, p.depth, x, depth_value(p, widen_bits(p.s[x]), widen_bits(p.t[x])));
}

// A stage's value narrowed once for the whole row.
struct RowValue {
    SoftParts parts;
    uint64_t bits;
    bool ordinary;
};

// A pixel's m1 and m2 as its t reads them, and their bits for the extended
// values where its divisor is zero.
struct PixelM {
    SoftParts m1, m2;
    uint64_t m1_bits, m2_bits;
};

// Columns xa..xb in runs of the columns the chains take, each handed to
// run(a, b), and every other column's pixel as extended values in its
// place. The columns are nearly always all taken: one scan of their marks
// finds the runs, so that no walk tests a column.
template <typename Run>
void for_chain_runs(FastPolygon& p, int xa, int xb, extended py, StageValue bz_py,
                    StageValue oz_py, Run run)
{
    static_assert(sizeof(bool) == 1);
    for (int x = xa; x <= xb;) {
        const void* refused = std::memchr(p.column_parts + x, false, size_t(xb - x + 1));
        const int end = refused ? int(static_cast<const bool*>(refused) - p.column_parts) : xb + 1;
        if (end > x) run(x, end - 1);
        if (end > xb) return;
        extended_pixel(p, end, py, bz_py, oz_py);
        x = end + 1;
    }
}

// The row stages of one zero pattern, walked as far as the pattern leaves
// them to each pixel. What is the same on the whole row is made once, before
// the walks. SURE: py and cy are not zero, so that every operand of the row
// that the pattern does not make zero is not (a product of non-zero values
// far inside the range), and the chains are told so.
template <unsigned Z, bool SURE>
struct RowStages {
    static constexpr bool AZ = Z & AZ_ZERO, BZ = Z & BZ_ZERO, OZ = Z & OZ_ZERO,
                          AY = Z & AY_ZERO, BY = Z & BY_ZERO, K1 = Z & K1_ZERO;
    static_assert(!K1 || BZ);
    // m1 and m2 the same for every pixel of the row; t and the depth too.
    static constexpr bool M_BY_ROW = m_by_row(Z), T_BY_ROW = t_by_row(Z);

    FastPolygon& p;
    // A copy, which no store through p can reach: kept in registers or read
    // again freely.
    const RowParts r;
    extended py;
    StageValue bz_py, oz_py;
    RowValue m1{}, m2{}, t{}, depth{};
    // False when a value made once for the row is not ordinary: every pixel
    // of the row is then the reference's.
    bool row_ordinary = true;
    // The stages the lanes take, where this processor has them: only where
    // nothing of the row is zero but what the pattern says (else nearly every
    // group would be refused).
    const LaneStages lanes = lane_stages(Z, SURE);
    // Where k1 is zero and SY*B.y is not, every t of the row divides by
    // -SY*B.y (t_operands), which is made ready once for them all.
    static constexpr bool T_DIVISOR_BY_ROW = K1 && !BY;
    const soft::SoftDivisor t_divisor =
        T_DIVISOR_BY_ROW ? soft::soft_divisor(soft::negated(r.sy_by)) : soft::SoftDivisor{};

    RowStages(FastPolygon& polygon, const RowParts& row, extended y, StageValue bz_y, StageValue oz_y)
        : p(polygon), r(row), py(y), bz_py(bz_y), oz_py(oz_y)
    {
    }

    // A run's marks start from its columns' and the row's; each stage then
    // marks a pixel only where its value is not ordinary, which is rare.
    void start_marks(int a, int b)
    {
        if (row_ordinary)
            std::memcpy(p.unusual + a, p.column_unusual + a, size_t(b - a + 1) * sizeof(uint64_t));
        else
            std::fill(p.unusual + a, p.unusual + b + 1, uint64_t(1));
    }

    // The row's operand x, which the pattern makes zero where zero is set.
    [[gnu::always_inline]] SoftParts row_operand(SoftParts x, bool zero) const
    {
        return SURE && !zero ? known_nonzero(x) : x;
    }

    [[gnu::always_inline]] void mark(int x, bool ordinary)
    {
        if (!ordinary) [[unlikely]]
            p.unusual[x] = 1;
    }

    RowValue row_m(SoftParts z_py, SoftParts cy_z, bool z_zero)
    {
        RowValue v;
        Narrowed n;
        const SoftParts none{0, 0, 0};
        v.parts = z_zero ? m_chain<true, true>(none, r.py, z_py, none, cy_z, n.out())
                         : m_chain<true, false>(none, r.py, z_py, none, cy_z, n.out());
        v.bits = n.bits;
        v.ordinary = n.ordinary;
        return v;
    }

    [[gnu::always_inline]] PixelM pixel_m(int x)
    {
        Narrowed n1, n2;
        PixelM m;
        const SoftParts py = row_operand(r.py, false);
        m.m1 = m_chain<AZ || K1, BZ>(p.az_k1[x], py, row_operand(r.bz_py, BZ), p.az_k1_cy[x],
                               row_operand(r.cy_bz, BZ), n1.out());
        m.m2 = m_chain<AZ, OZ>(p.az_k2[x], py, row_operand(r.oz_py, OZ), p.az_k2_cy[x],
                               row_operand(r.cy_oz, OZ), n2.out());
        m.m1_bits = n1.bits;
        m.m2_bits = n2.bits;
        mark(x, n1.ordinary & n2.ordinary);
        return m;
    }

    // t's numerator and divisor at column x from its m1 and m2.
    [[gnu::always_inline]] TParts t_parts_of(int x, SoftParts m1p, SoftParts m2p)
    {
        const SoftParts num_k2 = AY ? r.sy_oy : p.t_num_k2[x];
        const SoftParts sy_ay_k1 = AY || K1 ? SoftParts{0, 0, 0} : p.sy_ay_k1[x];
        return t_operands<AY, BY, K1>(num_k2, m1p, m2p, sy_ay_k1, row_operand(r.sy_by, BY));
    }

    // The m walk hands t its numerator and divisor, made there.
    [[gnu::always_inline]] void store_m(int x, const PixelM& m)
    {
        const TParts t_parts = t_parts_of(x, m.m1, m.m2);
        store_parts(p.t_numerator[x], t_parts.numerator);
        store_parts(p.t_divisor[x], t_parts.divisor);
        p.m1[x] = m.m1_bits;
        p.m2[x] = m.m2_bits;
    }

    // t, the quotient; ok cleared by a zero divisor.
    [[gnu::always_inline]] RowValue t_of(const TParts& t_parts, bool& ok)
    {
        using namespace soft;
        Narrowed n{0, false};  // as left by a zero divisor
        RowValue v;
        if constexpr (T_DIVISOR_BY_ROW)
            v.parts = divide_then(t_parts.numerator, t_divisor, ok, n.out());
        else
            v.parts = divide_then(t_parts.numerator, t_parts.divisor, ok, n.out());
        v.bits = n.bits;
        v.ordinary = n.ordinary;
        return v;
    }

    // A zero divisor leaves t to the extended values, as its stage alone,
    // from m1's and m2's bits (m_bits(), read only then).
    template <typename MBits>
    [[gnu::always_inline]] void pixel_t(int x, const TParts& t_parts, MBits m_bits)
    {
        using namespace soft;
        bool ok = true;
        RowValue v = t_of(t_parts, ok);
        if (!ok) [[unlikely]] {
            const PixelM m = m_bits();
            v.ordinary =
                narrow_to_bits(t_value(p, x, widen_bits(m.m1_bits), widen_bits(m.m2_bits)), v.bits);
            v.parts = parts_of_double_bits(v.bits);
        }
        p.t[x] = v.bits;
        store_parts(p.t_parts[x], v.parts);
        mark(x, v.ordinary);
    }

    [[gnu::always_inline]] void pixel_s_and_depth(int x)
    {
        using namespace soft;
        Narrowed s, d;
        const SoftParts tp = T_BY_ROW ? t.parts : p.t_parts[x];
        // s's narrowed parts are what its bits would read back as.
        const SoftParts sp = s_chain<K1>(tp, p.k1_parts[x], p.k2_parts[x], s.out());
        p.s[x] = s.bits;
        if constexpr (T_BY_ROW) {
            p.t[x] = t.bits;
            p.depth[x] = depth.bits;
            mark(x, s.ordinary);
        } else {
            depth_chain<AZ, BZ, OZ>(row_operand(r.az, AZ), row_operand(r.bz, BZ),
                                    row_operand(r.oz, OZ), sp, tp, d.out());
            p.depth[x] = d.bits;
            mark(x, s.ordinary & d.ordinary);
        }
    }

    // Columns a..b by pixel(x), or through the lanes' stage where there is
    // one, and then by pixel the columns of each group that a lane of it
    // refused. (One loop calls pixel, so that its body is made once, inline.)
    template <typename Pixel>
    void in_groups(int a, int b, LaneStage stage, Pixel pixel)
    {
        // The stage reads a copy of the row's operands: were r's address
        // handed out, every store through p could reach it for all the
        // compiler knows, and the walks would read it again after each.
        const RowParts row = r;
        uint64_t refused = stage ? stage(p, row, a, b - a + 1) : 0;
        bool all = !stage;
        for (;;) {
            int from, to;
            if (refused != 0) {
                from = a + std::countr_zero(refused) * LANE_GROUP;
                to = std::min(from + LANE_GROUP - 1, b);
                refused &= refused - 1;
            } else if (all) {
                from = a;
                to = b;
                all = false;
            } else {
                return;
            }
            for (int x = from; x <= to; ++x) pixel(x);
        }
    }

    // The walks over a run of columns the chains take.
    void walk(int a, int b)
    {
        start_marks(a, b);
        if constexpr (M_BY_ROW && !T_BY_ROW) {
            for (int x = a; x <= b; ++x)
                pixel_t(x, t_parts_of(x, m1.parts, m2.parts),
                        [this] { return PixelM{{}, {}, m1.bits, m2.bits}; });
        } else if constexpr (!M_BY_ROW) {
            in_groups(a, b, lanes.m, [this](int x) { store_m(x, pixel_m(x)); });
            in_groups(a, b, lanes.t, [this](int x) {
                pixel_t(x, TParts{p.t_numerator[x], p.t_divisor[x]},
                        [this, x] { return PixelM{{}, {}, p.m1[x], p.m2[x]}; });
            });
        }
        in_groups(a, b, lanes.s_and_depth, [this](int x) { pixel_s_and_depth(x); });
    }

    void run(int xa, int xb)
    {
        if constexpr (M_BY_ROW) {
            m1 = row_m(r.bz_py, r.cy_bz, BZ);
            m2 = row_m(r.oz_py, r.cy_oz, OZ);
            row_ordinary = m1.ordinary & m2.ordinary;
        }
        if constexpr (T_BY_ROW) {
            // SY*A.y*k1 is zero and t's numerator before m2 is SY*O.y for
            // every column the chains take.
            bool ok = true;
            t = t_of(t_operands<true, BY, K1>(r.sy_oy, m1.parts, m2.parts, SoftParts{0, 0, 0},
                                             row_operand(r.sy_by, BY)),
                     ok);
            if (!ok) [[unlikely]] {
                // A zero divisor: each column's t from its own k1 and k2.
                RowStages<Z & ~AY_ZERO, SURE>(p, r, py, bz_py, oz_py).run(xa, xb);
                return;
            }
            Narrowed d;
            depth_chain<AZ, BZ, OZ>(r.az, r.bz, r.oz, SoftParts{0, 0, 0}, t.parts, d.out());
            depth = RowValue{SoftParts{0, 0, 0}, d.bits, d.ordinary};
            row_ordinary &= t.ordinary & depth.ordinary;
        }
        for_chain_runs(p, xa, xb, py, bz_py, oz_py, [this](int a, int b) { walk(a, b); });
    }
};
}  // namespace

bool lanes_supported()
{
    return LANES_FOUND;
}

bool narrow_to_bits(extended x, uint64_t& bits)
{
    // The software format's cut to 53 bits serves every magnitude.
    return finish_rounded_narrowing(round53(x), bits);
}

// The row stages' products of the stored k1 and k2, the same operations on
// the same operands as each row would make, kept taken apart.
void stage_column(FastPolygon& p, int x)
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

// Inside the range parts_of accepts, as the general solve's parts_of would
// find it.
bool in_chain_range(SoftParts x)
{
    return x.m == 0 || uint32_t(x.exponent - (EXTENDED_BIAS - soft::CHAIN_EXPONENT_LIMIT)) <=
                           uint32_t(2 * soft::CHAIN_EXPONENT_LIMIT);
}

// solve_column's and stage_column's operations on the chains: den, k1 and k2
// narrowed, and their products. Refused, nothing stored, where an operand or
// a product is not one a chain accepts, den is zero or k1 or k2 is not
// ordinary; solve_column then makes the column as extended values.
bool solve_column_quickly(FastPolygon& p, int x)
{
    using namespace soft;
    bool ok = true;
    const SoftParts px = parts_of(extended(x), ok);
    const SoftParts az = parts_of(p.az, ok), bz = parts_of(p.bz, ok), oz = parts_of(p.oz, ok);
    const SoftParts cx_az = parts_of(p.cx_az, ok), cx_bz = parts_of(p.cx_bz, ok),
                    cx_oz = parts_of(p.cx_oz, ok);
    const SoftParts sx_ax = parts_of(p.sx_ax, ok), sx_bx = parts_of(p.sx_bx, ok),
                    sx_ox = parts_of(p.sx_ox, ok);
    const SoftParts cy = parts_of(p.cy, ok), sy_ay = parts_of(p.sy_ay, ok),
                    sy_oy = parts_of(p.sy_oy, ok);
    if (!ok) return false;
    // px is the column's number.
    const SoftParts den = subtract(subtract(multiply_by_integer(az, px), cx_az), sx_ax);
    Narrowed n1{0, false}, n2{0, false};
    const SoftParts k1 =
        divide_then(add(subtract(sx_bx, multiply_by_integer(bz, px)), cx_bz), den, ok, n1.out());
    const SoftParts k2 =
        divide_then(add(subtract(sx_ox, multiply_by_integer(oz, px)), cx_oz), den, ok, n2.out());
    if (!(ok & n1.ordinary & n2.ordinary)) return false;
    const SoftParts az_k1 = multiply(az, k1), az_k2 = multiply(az, k2);
    const SoftParts az_k1_cy = multiply(az_k1, cy), az_k2_cy = multiply(az_k2, cy);
    const SoftParts sy_ay_k1 = multiply(sy_ay, k1);
    const SoftParts t_num_k2 = add(multiply(sy_ay, k2), sy_oy);
    for (SoftParts v : {az_k1, az_k2, az_k1_cy, az_k2_cy, sy_ay_k1, t_num_k2})
        if (!in_chain_range(v)) return false;
    p.k1[x] = double_of_bits(n1.bits);
    p.k2[x] = double_of_bits(n2.bits);
    p.column_unusual[x] = 0;
    p.k1_parts[x] = k1;
    p.k2_parts[x] = k2;
    p.az_k1[x] = az_k1;
    p.az_k1_cy[x] = az_k1_cy;
    p.az_k2[x] = az_k2;
    p.az_k2_cy[x] = az_k2_cy;
    p.sy_ay_k1[x] = sy_ay_k1;
    p.t_num_k2[x] = t_num_k2;
    p.column_parts[x] = true;
    return true;
}

namespace {

using RowWalk = void (*)(FastPolygon&, const RowParts&, int, int, extended, StageValue, StageValue);

template <unsigned Z, bool SURE>
void walk_row(FastPolygon& p, const RowParts& r, int xa, int xb, extended py, StageValue bz_py,
              StageValue oz_py)
{
    RowStages<Z, SURE>(p, r, py, bz_py, oz_py).run(xa, xb);
}

template <unsigned... Z>
constexpr std::array<RowWalk, sizeof...(Z)> row_walks(std::integer_sequence<unsigned, Z...>)
{
    return {walk_row<chain_pattern(Z), true>...};
}

// By zero pattern, for the rows whose py and cy are not zero.
constexpr std::array<RowWalk, ZERO_PATTERNS> ROW_WALKS =
    row_walks(std::make_integer_sequence<unsigned, ZERO_PATTERNS>{});

// Every operation made, nothing taken as zero or not.
constexpr RowWalk GENERAL_WALK = walk_row<0, false>;

void solve_row(FastPolygon& p, int xa, int xb, extended py, RowWalk walk)
{
    // A row on the screen is below 2^8, so these are exact in a double too.
    const StageValue bz_py = StageValue(p.bz * py);
    const StageValue oz_py = StageValue(p.oz * py);
    const RowParts row = row_parts(p, py, bz_py, oz_py);
    if (!row.ok) [[unlikely]] {
        for (int x = xa; x <= xb; ++x) extended_pixel(p, x, py, bz_py, oz_py);
        return;
    }
    walk(p, row, xa, xb, py, bz_py, oz_py);
}

}  // namespace

void solve_stages(FastPolygon& p, int xa, int xb, extended py)
{
    using soft::is_zero;
    // Row 0 (or a centre row 0) makes the products with py (or cy) zero,
    // whatever the polygon's pattern: the general walk takes it.
    const bool sure = !is_zero(py) && !is_zero(p.cy);
    solve_row(p, xa, xb, py, sure ? ROW_WALKS[zero_pattern(p)] : GENERAL_WALK);
}

void solve_stages_without_zeros(FastPolygon& p, int xa, int xb, extended py)
{
    solve_row(p, xa, xb, py, GENERAL_WALK);
}

}  // namespace rv
