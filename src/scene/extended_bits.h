// extended_bits.h - the memory image of an 80-bit extended value
//
// The x87 layout: a 64-bit significand with an explicit integer bit (bit 63),
// then a 16-bit word holding the sign (bit 15) and the exponent (bits 14-0,
// bias 16383). Exponent 0 holds zeros and denormals, 7FFFh infinities and
// not-a-numbers. Both working formats convert to and from it, so routines
// written on the bits (the sine and cosine, the report's exponent form) serve
// either.
#pragma once

#include <cstdint>

namespace rv {

struct ExtendedBits {
    uint64_t significand;
    uint16_t sign_exponent;
};

constexpr int EXTENDED_BIAS = 16383;
constexpr uint16_t EXTENDED_SIGN = 0x8000;
constexpr uint16_t EXTENDED_EXPONENT_MASK = 0x7FFF;
constexpr uint64_t EXTENDED_INTEGER_BIT = uint64_t(1) << 63;

constexpr bool operator==(const ExtendedBits& a, const ExtendedBits& b)
{
    return a.significand == b.significand && a.sign_exponent == b.sign_exponent;
}

}  // namespace rv
