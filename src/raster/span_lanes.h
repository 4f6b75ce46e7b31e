// span_lanes.h - the software format's row stages eight pixels at a time
//
// On x86-64 processors with AVX-512, the row stages (m1 and m2 with t's
// numerator and divisor; t; s and the depth) run in vector lanes
// (soft_lanes.h) over a run of columns the chains take, eight columns to a
// group (the last one masked to the columns left). Each gives the bits and
// values the scalar chains give; a group in which some lane is refused is
// left untouched and reported, for the scalar chains to make.
#pragma once

#include <array>
#include <cstdint>

#include "raster/span_chains.h"
#include "raster/span_fast.h"

// (Windows' 64-bit stack is aligned to 16 bytes only, which the compiler's
// spills of vector registers do not allow for.) A build may turn them off
// (-DROOMVIEW_LANES=0) to count the scalar chains alone.
#ifndef ROOMVIEW_LANES
#if defined(__x86_64__) && !defined(_WIN32)
#define ROOMVIEW_LANES 1
#else
#define ROOMVIEW_LANES 0
#endif
#endif

namespace rv {

constexpr int LANE_GROUP = 8;

// One stage over count columns from x (at most 512), in groups of eight
// from x, the last one as many as are left: bit g of the result is set
// where group g was refused.
using LaneStage = uint64_t (*)(FastPolygon& p, const RowParts& r, int x, int count);

struct LaneStages {
    LaneStage m;            // m1's and m2's bits, t's numerator and divisor
    LaneStage t;            // t's bits and parts, from its numerator and divisor
    LaneStage s_and_depth;  // s's and the depth's bits, from t's parts
};

#if ROOMVIEW_LANES
// By zero pattern, for rows whose py and cy are not zero.
extern const std::array<LaneStages, ZERO_PATTERNS> LANE_STAGES;
#endif

// Whether this processor runs the lanes (checked once).
bool lanes_supported();

#if ROOMVIEW_LANES
// For the tests, on a processor that runs the lanes: one operation on eight
// operand pairs, a[i] and b[i] (the sum, the difference, the product or the
// quotient), its
// result rounded, or narrowed with its bits; or eight exact results finished
// the same way. Each lane's value goes to out[i] (and bits[i]); bit i of the
// result is set where lane i was refused.
enum class LaneOperation { ADD, SUBTRACT, MULTIPLY, DIVIDE };
uint8_t lanes_operation(LaneOperation op, bool narrow, const SoftParts* a, const SoftParts* b,
                        SoftParts* out, uint64_t* bits);
uint8_t lanes_finish(bool narrow, const soft::SoftExact* x, SoftParts* out, uint64_t* bits);
#endif

}  // namespace rv
