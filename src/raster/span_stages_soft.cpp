// span_stages_soft.cpp - the fast path's row stages on the software format
//
// A stage evaluates each pixel's expression on values taken apart
// (soft_chain.h), the same operations rounded the same way as in
// SoftExtended, and narrows it at once, straight from the fields. A pixel
// whose inputs a chain does not accept, or whose divisor is zero, is
// evaluated as extended values (span_stages.h).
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

// The chains' counterpart of put: the pixel's narrowing as put would make it
// from the same expression in SoftExtended.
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

void solve_m(FastPolygon& p, int xa, int xb, extended py)
{
    // A row on the screen is below 2^8, so these are exact in a double too.
    const StageValue bz_py = StageValue(p.bz * py);
    const StageValue oz_py = StageValue(p.oz * py);
    bool row_ok = true;
    const RowParts row{soft::parts_of(py, row_ok), soft::parts_of(bz_py, row_ok),
                       soft::parts_of(oz_py, row_ok), soft::parts_of(p.cy_bz, row_ok),
                       soft::parts_of(p.cy_oz, row_ok)};
    for (int x = xa; x <= xb; ++x) {
        p.unusual[x] = p.column_unusual[x];
        if (row_ok && p.column_parts[x]) [[likely]] {
            m_from_parts(p, x, row);
            continue;
        }
        put(p, p.m1, x, m_value(p, p.k1[x], py, bz_py, p.cy_bz));
        put(p, p.m2, x, m_value(p, p.k2[x], py, oz_py, p.cy_oz));
    }
}

void solve_t(FastPolygon& p, int xa, int xb)
{
    bool row_ok = true;
    const SoftParts sy_by = soft::parts_of(p.sy_by, row_ok);
    for (int x = xa; x <= xb; ++x) {
        if (row_ok && p.column_parts[x] && t_from_parts(p, x, sy_by)) [[likely]]
            continue;
        put(p, p.t, x, t_value(p, x, widen_bits(p.m1[x]), widen_bits(p.m2[x])));
    }
}

void solve_s(FastPolygon& p, int xa, int xb)
{
    for (int x = xa; x <= xb; ++x) {
        if (p.column_parts[x]) [[likely]] {
            s_from_parts(p, x);
            continue;
        }
        put(p, p.s, x, s_value(p, x, widen_bits(p.t[x])));
    }
}

void solve_depth(FastPolygon& p, int xa, int xb)
{
    bool row_ok = true;
    const DepthParts parts{soft::parts_of(p.az, row_ok), soft::parts_of(p.bz, row_ok),
                           soft::parts_of(p.oz, row_ok)};
    for (int x = xa; x <= xb; ++x) {
        if (row_ok) [[likely]] {
            depth_from_parts(p, x, parts);
            continue;
        }
        put(p, p.depth, x, depth_value(p, widen_bits(p.s[x]), widen_bits(p.t[x])));
    }
}

}  // namespace rv
