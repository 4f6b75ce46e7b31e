// span_stages_soft.cpp - the fast path's row stages on the software format
//
// The stages evaluate each pixel's expressions on values taken apart
// (soft_chain.h), the same operations rounded the same way as in
// SoftExtended, and narrow each value at once, straight from the exact
// result of its last operation. The row is walked three times: m1 and m2,
// then t, then s and the depth together (s is read back from its parts, not
// its bits). One walk doing all four stages makes fewer instructions but ran
// slower: its loop is too long for the processor to keep its branches and
// decoded instructions apart. A pixel whose inputs a chain does not accept
// is evaluated as extended values (span_stages.h) in the first walk, every
// stage at once, and so is a t whose divisor is zero.
//
// The chains run one pixel at a time on purpose. On 64-bit vector lanes each
// of their steps (an unsigned comparison, a selection, a count of leading
// zeros, the high half of a product, a shift by a count that differs from
// lane to lane) takes several instructions where the scalar code takes one,
// and a lane forms every case of an operation where the scalar code branches
// to the one it needs; the scalar loop already keeps the processor's issue
// slots full. Measured on the same chains, exact in every lane: four AVX2
// lanes took about 3.3 times as long per pixel as this code, eight AVX-512
// lanes 1.1 to 1.5 times, the page's two WebAssembly lanes 4 to 5 times.
#include "raster/span_stages.h"

#include "scene/real48_fast.h"
#include "scene/soft_chain.h"

namespace rv {

namespace {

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

// The row's values every pixel's chains read: py and its products, and the
// products of cy, for m1 and m2; SY*B.y for t's divisor; the z components
// for the depth. ok is cleared when one of them is not a value a chain
// accepts.
struct RowParts {
    SoftParts py, bz_py, oz_py, cy_bz, cy_oz, sy_by, az, bz, oz;
    bool ok;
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
    r.az = parts_of(p.az, ok);
    r.bz = parts_of(p.bz, ok);
    r.oz = parts_of(p.oz, ok);
    r.ok = ok;
    return r;
}

// A pixel's stages on the chains, each value narrowed as it is stored; a
// later walk reads it back from its bits, as the reference reads the stored
// value. A zero divisor of t leaves t to the extended values, as its stage
// alone.
[[gnu::always_inline]] inline void chains_of_m(FastPolygon& p, int x, const RowParts& r)
{
    using namespace soft;
    Narrowed m1, m2;
    const SoftParts az_k1 = p.az_k1[x], az_k2 = p.az_k2[x];
    subtract_then(subtract(add(multiply(az_k1, r.py), r.bz_py), p.az_k1_cy[x]), r.cy_bz,
                  m1.out());
    subtract_then(subtract(add(multiply(az_k2, r.py), r.oz_py), p.az_k2_cy[x]), r.cy_oz,
                  m2.out());
    p.m1[x] = m1.bits;
    p.m2[x] = m2.bits;
    p.unusual[x] = p.column_unusual[x] | uint64_t(!(m1.ordinary & m2.ordinary));
}

[[gnu::always_inline]] inline void chains_of_t(FastPolygon& p, int x, const RowParts& r)
{
    using namespace soft;
    Narrowed t;
    bool ok = true;
    const SoftParts num = subtract(p.t_num_k2[x], parts_of_double_bits(p.m2[x]));
    const SoftParts den =
        subtract(subtract(parts_of_double_bits(p.m1[x]), p.sy_ay_k1[x]), r.sy_by);
    divide_then(num, den, ok, t.out());
    if (!ok) [[unlikely]]
        t.ordinary = narrow_to_bits(t_value(p, x, widen_bits(p.m1[x]), widen_bits(p.m2[x])), t.bits);
    p.t[x] = t.bits;
    p.unusual[x] |= uint64_t(!t.ordinary);
}

[[gnu::always_inline]] inline void chains_of_s_and_depth(FastPolygon& p, int x, const RowParts& r)
{
    using namespace soft;
    Narrowed s, depth;
    const SoftParts tp = parts_of_double_bits(p.t[x]);
    // s's narrowed parts are what its bits would read back as.
    const SoftParts sp = add_then(multiply(tp, p.k1_parts[x]), p.k2_parts[x], s.out());
    add_then(add(multiply(r.az, sp), multiply(r.bz, tp)), r.oz, depth.out());
    p.s[x] = s.bits;
    p.depth[x] = depth.bits;
    p.unusual[x] |= uint64_t(!(s.ordinary & depth.ordinary));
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

}  // namespace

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

void solve_stages(FastPolygon& p, int xa, int xb, extended py)
{
    // A row on the screen is below 2^8, so these are exact in a double too.
    const StageValue bz_py = StageValue(p.bz * py);
    const StageValue oz_py = StageValue(p.oz * py);
    const RowParts row = row_parts(p, py, bz_py, oz_py);
    for (int x = xa; x <= xb; ++x) {
        if (row.ok && p.column_parts[x]) [[likely]]
            chains_of_m(p, x, row);
        else
            extended_pixel(p, x, py, bz_py, oz_py);
    }
    for (int x = xa; x <= xb; ++x) {
        if (row.ok && p.column_parts[x]) [[likely]]
            chains_of_t(p, x, row);
    }
    for (int x = xa; x <= xb; ++x) {
        if (row.ok && p.column_parts[x]) [[likely]]
            chains_of_s_and_depth(p, x, row);
    }
}

}  // namespace rv
