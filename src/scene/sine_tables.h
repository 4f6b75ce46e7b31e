// sine_tables.h - the constants the sine and cosine reduce and scale with
#pragma once

#include <cstdint>

namespace rv {

constexpr int TWO_OVER_PI_WORDS = 281;
constexpr int PI_OVER_2_WORDS = 25;

// 2/pi: the bits after the binary point, most significant word first.
extern const uint64_t TWO_OVER_PI_BITS[TWO_OVER_PI_WORDS];
// pi/2 = 1 + these bits after the binary point.
extern const uint64_t PI_OVER_2_BITS[PI_OVER_2_WORDS];

}  // namespace rv
