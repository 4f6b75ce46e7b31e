// span_lanes_avx512.cpp - the row stages' lanes, built for AVX-512
//
// Everything here is internal to this file but the table of stages and the
// tests' entry points, so that none of its code, built for instructions
// other processors lack, can stand in for a routine of the same name
// elsewhere.
#include "scene/soft_lanes.h"

#include <array>
#include <utility>

#include "raster/span_lanes.h"

// (Nothing, where the build has turned the lanes off.)
#if ROOMVIEW_LANES
namespace rv {

namespace {

using lanes::Lanes;

// The lanes of a group of columns x.. of which count are left.
__mmask8 lanes_of(int count)
{
    return count >= LANE_GROUP ? __mmask8(0xFF) : __mmask8((1u << count) - 1);
}

// m1 and m2, and t's numerator and divisor from them, as pixel_m and
// store_m make them: the same chains, by the same pattern.
template <unsigned Z>
uint64_t m_lanes(FastPolygon& p, const RowParts& r, int x, int count)
{
    constexpr bool AZ = Z & AZ_ZERO, BZ = Z & BZ_ZERO, OZ = Z & OZ_ZERO, AY = Z & AY_ZERO,
                   BY = Z & BY_ZERO, K1 = Z & K1_ZERO;
    const Lanes py = lanes::all(r.py), bz_py = lanes::all(r.bz_py), oz_py = lanes::all(r.oz_py),
                cy_bz = lanes::all(r.cy_bz), cy_oz = lanes::all(r.cy_oz), sy_by = lanes::all(r.sy_by),
                sy_oy = lanes::all(r.sy_oy);
    uint64_t refused = 0;
    for (int g = 0; count > 0; ++g, x += LANE_GROUP, count -= LANE_GROUP) {
        const __mmask8 k = lanes_of(count);
        __m512i bits1, bits2;
        const Lanes m1 = chains::m_chain<AZ || K1, BZ>(
            lanes::load(p.az_k1 + x, k), py, bz_py, lanes::load(p.az_k1_cy + x, k), cy_bz,
            lanes::Narrowing{bits1});
        const Lanes m2 = chains::m_chain<AZ, OZ>(lanes::load(p.az_k2 + x, k), py, oz_py,
                                                 lanes::load(p.az_k2_cy + x, k), cy_oz,
                                                 lanes::Narrowing{bits2});
        const auto t = chains::t_operands<AY, BY, K1>(
            AY ? sy_oy : lanes::load(p.t_num_k2 + x, k), m1, m2,
            AY || K1 ? Lanes{} : lanes::load(p.sy_ay_k1 + x, k), sy_by);
        // (Lanes past the columns hold zeros: whatever they make is neither
        // counted nor stored.)
        if ((m1.refused | m2.refused | t.numerator.refused | t.divisor.refused) & k) [[unlikely]] {
            refused |= uint64_t(1) << g;
            continue;
        }
        lanes::store(p.t_numerator + x, t.numerator, k);
        lanes::store(p.t_divisor + x, t.divisor, k);
        _mm512_mask_storeu_epi64(p.m1 + x, k, bits1);
        _mm512_mask_storeu_epi64(p.m2 + x, k, bits2);
    }
    return refused;
}

// s and the depth as pixel_s_and_depth makes them, where t is not the same
// on the whole row.
template <unsigned Z>
uint64_t s_and_depth_lanes(FastPolygon& p, const RowParts& r, int x, int count)
{
    constexpr bool AZ = Z & AZ_ZERO, BZ = Z & BZ_ZERO, OZ = Z & OZ_ZERO, K1 = Z & K1_ZERO;
    const Lanes az = lanes::all(r.az), bz = lanes::all(r.bz), oz = lanes::all(r.oz);
    uint64_t refused = 0;
    for (int g = 0; count > 0; ++g, x += LANE_GROUP, count -= LANE_GROUP) {
        const __mmask8 k = lanes_of(count);
        __m512i s_bits, depth_bits;
        const Lanes t = lanes::load(p.t_parts + x, k);
        const Lanes s = chains::s_chain<K1>(t, lanes::load(p.k1_parts + x, k),
                                            lanes::load(p.k2_parts + x, k), lanes::Narrowing{s_bits});
        const Lanes depth =
            chains::depth_chain<AZ, BZ, OZ>(az, bz, oz, s, t, lanes::Narrowing{depth_bits});
        if ((s.refused | depth.refused) & k) [[unlikely]] {
            refused |= uint64_t(1) << g;
            continue;
        }
        _mm512_mask_storeu_epi64(p.s + x, k, s_bits);
        _mm512_mask_storeu_epi64(p.depth + x, k, depth_bits);
    }
    return refused;
}

// t as pixel_t makes it from the numerator and divisor the walk of m1 and
// m2 left, where the divisor is not zero.
uint64_t t_lanes(FastPolygon& p, const RowParts&, int x, int count)
{
    uint64_t refused = 0;
    for (int g = 0; count > 0; ++g, x += LANE_GROUP, count -= LANE_GROUP) {
        const __mmask8 k = lanes_of(count);
        __m512i bits;
        const Lanes t = lanes::divide_then(lanes::load(p.t_numerator + x, k),
                                           lanes::load(p.t_divisor + x, k), lanes::Narrowing{bits});
        if (t.refused & k) [[unlikely]] {
            refused |= uint64_t(1) << g;
            continue;
        }
        lanes::store(p.t_parts + x, t, k);
        _mm512_mask_storeu_epi64(p.t + x, k, bits);
    }
    return refused;
}

template <unsigned Z>
constexpr LaneStages stages_of()
{
    // A pattern that leaves a stage to the row has no lanes for it.
    constexpr unsigned P = chain_pattern(Z);
    return LaneStages{m_by_row(P) ? nullptr : m_lanes<P>, m_by_row(P) ? nullptr : t_lanes,
                      t_by_row(P) ? nullptr : s_and_depth_lanes<P>};
}

template <unsigned... Z>
constexpr std::array<LaneStages, sizeof...(Z)> all_stages(std::integer_sequence<unsigned, Z...>)
{
    return {stages_of<Z>()...};
}

template <typename Out>
Lanes operation(LaneOperation op, const Lanes& a, const Lanes& b, Out out)
{
    switch (op) {
    case LaneOperation::ADD: return lanes::add_then(a, b, out);
    case LaneOperation::SUBTRACT: return lanes::subtract_then(a, b, out);
    case LaneOperation::MULTIPLY: return lanes::multiply_then(a, b, out);
    default: return lanes::divide_then(a, b, out);
    }
}

uint8_t kept(const Lanes& v, SoftParts* out, __m512i bits, uint64_t* bits_out)
{
    lanes::store(out, v);
    if (bits_out) _mm512_storeu_si512(bits_out, bits);
    return v.refused;
}

}  // namespace

uint8_t lanes_operation(LaneOperation op, bool narrow, const SoftParts* a, const SoftParts* b,
                        SoftParts* out, uint64_t* bits)
{
    const Lanes x = lanes::load(a), y = lanes::load(b);
    __m512i narrowed = _mm512_setzero_si512();
    // (The value first: it sets narrowed, which kept then reads.)
    if (narrow) {
        const Lanes v = operation(op, x, y, lanes::Narrowing{narrowed});
        return kept(v, out, narrowed, bits);
    }
    return kept(operation(op, x, y, lanes::Rounding{}), out, narrowed, nullptr);
}

uint8_t lanes_finish(bool narrow, const soft::SoftExact* x, SoftParts* out, uint64_t* bits)
{
    alignas(64) uint64_t sign[LANE_GROUP], exponent[LANE_GROUP], hi[LANE_GROUP], lo[LANE_GROUP];
    for (int i = 0; i < LANE_GROUP; ++i) {
        sign[i] = x[i].sign;
        exponent[i] = uint64_t(int64_t(x[i].exponent));
        hi[i] = x[i].hi;
        lo[i] = x[i].lo;
    }
    const lanes::LanesExact e{_mm512_load_si512(sign), _mm512_load_si512(exponent),
                              _mm512_load_si512(hi), _mm512_load_si512(lo), 0};
    __m512i narrowed = _mm512_setzero_si512();
    if (narrow) {
        const Lanes v = lanes::Narrowing{narrowed}(e);
        return kept(v, out, narrowed, bits);
    }
    return kept(lanes::Rounding{}(e), out, narrowed, nullptr);
}

const std::array<LaneStages, ZERO_PATTERNS> LANE_STAGES =
    all_stages(std::make_integer_sequence<unsigned, ZERO_PATTERNS>{});

}  // namespace rv
#endif
