// working_format.h - extended, the 80-bit format every expression runs in
//
// One type, two implementations, chosen when the program is built
// (ROOMVIEW_WORKING_FORMAT in CMake):
//
//   x87   the host's long double, which on x86-64 is the x87 80-bit extended
//         format itself, run with 64-bit precision and rounding to nearest
//         (set_working_precision);
//   soft  SoftExtended (soft_extended.h), the same format on 64-bit integers,
//         giving the x87's bits for every operation; any host.
//
// The program's code is written once for both: the operators, comparisons
// and conversions from integers and doubles (exact) and to doubles and
// integers are the type's own; the rest is below. Constants that are not
// exact in a double are given by their bits (from_ext_bits), never as a long
// double literal, whose value is the host's parse.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "scene/extended_bits.h"
#include "scene/soft_extended.h"

namespace rv {

#if ROOMVIEW_SOFT_WORKING_FORMAT

using extended = SoftExtended;

constexpr ExtendedBits to_ext_bits(extended x) { return bits_of(x); }
constexpr extended from_ext_bits(ExtendedBits b) { return soft_of_bits(b); }

inline extended square_root(extended x) { return sqrt(x); }
inline extended round_integral(extended x) { return rint(x); }
inline extended truncate_integral(extended x) { return trunc(x); }
inline bool is_nan(extended x) { return isnan(x); }

#else

using extended = long double;
static_assert(__LDBL_MANT_DIG__ == 64 && __LDBL_MAX_EXP__ == 16384,
              "the x87 working format needs the host's long double to be the x87 80-bit "
              "format: build with -DROOMVIEW_WORKING_FORMAT=soft");

// The long double's ten bytes, and its padding.
struct X87Image {
    uint64_t significand;
    uint16_t sign_exponent;
    uint16_t padding[(sizeof(long double) - 10) / 2];
};
static_assert(sizeof(X87Image) == sizeof(long double));

inline ExtendedBits to_ext_bits(extended x)
{
    const X87Image image = std::bit_cast<X87Image>(x);
    return ExtendedBits{image.significand, image.sign_exponent};
}

constexpr extended from_ext_bits(ExtendedBits b)
{
    return std::bit_cast<long double>(X87Image{b.significand, b.sign_exponent, {}});
}

inline extended square_root(extended x) { return std::sqrt(x); }
// The x87 rounds to nearest even in the working environment.
inline extended round_integral(extended x) { return std::rint(x); }
inline extended truncate_integral(extended x) { return std::trunc(x); }
inline bool is_nan(extended x) { return std::isnan(x); }

#endif

}  // namespace rv
