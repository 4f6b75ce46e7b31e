// span_lanes_avx512.cpp - the row stages' lanes, built for AVX-512
//
// Everything here is internal to this file but the table of stages, so that
// none of its code, built for instructions other processors lack, can stand
// in for a routine of the same name elsewhere.
#include "scene/soft_lanes.h"

#include <array>
#include <utility>

#include "raster/span_lanes.h"

namespace rv {

namespace {

using lanes::Lanes;

// m1 and m2 as pixel_m makes them: the same chains, by the same pattern.
template <unsigned Z>
uint64_t m_lanes(FastPolygon& p, const RowParts& r, int x, int groups)
{
    constexpr bool AZ = Z & AZ_ZERO, BZ = Z & BZ_ZERO, OZ = Z & OZ_ZERO, K1 = Z & K1_ZERO;
    const Lanes py = lanes::all(r.py), bz_py = lanes::all(r.bz_py), oz_py = lanes::all(r.oz_py),
                cy_bz = lanes::all(r.cy_bz), cy_oz = lanes::all(r.cy_oz);
    uint64_t refused = 0;
    for (int g = 0; g < groups; ++g, x += LANE_GROUP) {
        __m512i bits1, bits2;
        const Lanes m1 = chains::m_chain<AZ || K1, BZ>(
            lanes::load(p.az_k1 + x), py, bz_py, lanes::load(p.az_k1_cy + x), cy_bz,
            lanes::Narrowing{bits1});
        const Lanes m2 = chains::m_chain<AZ, OZ>(lanes::load(p.az_k2 + x), py, oz_py,
                                                 lanes::load(p.az_k2_cy + x), cy_oz,
                                                 lanes::Narrowing{bits2});
        if (m1.refused | m2.refused) [[unlikely]] {
            refused |= uint64_t(1) << g;
            continue;
        }
        lanes::store(p.m1_parts + x, m1);
        lanes::store(p.m2_parts + x, m2);
        _mm512_storeu_si512(p.m1 + x, bits1);
        _mm512_storeu_si512(p.m2 + x, bits2);
    }
    return refused;
}

// s and the depth as pixel_s_and_depth makes them, where t is not the same
// on the whole row.
template <unsigned Z>
uint64_t s_and_depth_lanes(FastPolygon& p, const RowParts& r, int x, int groups)
{
    constexpr bool AZ = Z & AZ_ZERO, BZ = Z & BZ_ZERO, OZ = Z & OZ_ZERO, K1 = Z & K1_ZERO;
    const Lanes az = lanes::all(r.az), bz = lanes::all(r.bz), oz = lanes::all(r.oz);
    uint64_t refused = 0;
    for (int g = 0; g < groups; ++g, x += LANE_GROUP) {
        __m512i s_bits, depth_bits;
        const Lanes t = lanes::load(p.t_parts + x);
        const Lanes s = chains::s_chain<K1>(t, lanes::load(p.k1_parts + x),
                                            lanes::load(p.k2_parts + x), lanes::Narrowing{s_bits});
        const Lanes depth =
            chains::depth_chain<AZ, BZ, OZ>(az, bz, oz, s, t, lanes::Narrowing{depth_bits});
        if (s.refused | depth.refused) [[unlikely]] {
            refused |= uint64_t(1) << g;
            continue;
        }
        _mm512_storeu_si512(p.s + x, s_bits);
        _mm512_storeu_si512(p.depth + x, depth_bits);
    }
    return refused;
}

template <unsigned Z>
constexpr LaneStages stages_of()
{
    // K1 comes only with BZ; a pattern that leaves a stage to the row has no
    // lanes for it.
    constexpr unsigned P = (Z & K1_ZERO) && !(Z & BZ_ZERO) ? Z & ~K1_ZERO : Z;
    return LaneStages{m_by_row(P) ? nullptr : m_lanes<P>,
                      t_by_row(P) ? nullptr : s_and_depth_lanes<P>};
}

template <unsigned... Z>
constexpr std::array<LaneStages, sizeof...(Z)> all_stages(std::integer_sequence<unsigned, Z...>)
{
    return {stages_of<Z>()...};
}

}  // namespace

const std::array<LaneStages, ZERO_PATTERNS> LANE_STAGES =
    all_stages(std::make_integer_sequence<unsigned, ZERO_PATTERNS>{});

}  // namespace rv
