// ext_bits.h - a working-format value as its 80-bit image
//
// The image the x87 keeps in memory: a 64-bit significand with its integer bit
// explicit, then the sign (bit 15) and the exponent (bits 14-0, bias 16383).
// Code that must give the same bits on every build (the sine and cosine) works
// on this image with integers only.
#pragma once

#include <cstdint>
#include <cstring>

#include "scene/real48.h"

namespace rv {

struct ExtBits {
    uint64_t significand;
    uint16_t sign_exponent;
};

inline bool operator==(ExtBits a, ExtBits b)
{
    return a.significand == b.significand && a.sign_exponent == b.sign_exponent;
}

// The x87 long double holds exactly this image in its first ten bytes.
inline ExtBits to_ext_bits(extended x)
{
    ExtBits e;
    std::memcpy(&e.significand, &x, 8);
    std::memcpy(&e.sign_exponent, reinterpret_cast<const char*>(&x) + 8, 2);
    return e;
}

inline extended from_ext_bits(ExtBits e)
{
    extended x = 0;
    std::memcpy(&x, &e.significand, 8);
    std::memcpy(reinterpret_cast<char*>(&x) + 8, &e.sign_exponent, 2);
    return x;
}

}  // namespace rv
