// ext_bits.h - a working-format value to and from its 80-bit image
#pragma once

#include <cstring>

#include "scene/extended_bits.h"
#include "scene/real48.h"

namespace rv {

// The x87 long double holds exactly this image in its first ten bytes.
inline ExtendedBits to_ext_bits(extended x)
{
    ExtendedBits e;
    std::memcpy(&e.significand, &x, 8);
    std::memcpy(&e.sign_exponent, reinterpret_cast<const char*>(&x) + 8, 2);
    return e;
}

inline extended from_ext_bits(ExtendedBits e)
{
    extended x = 0;
    std::memcpy(&x, &e.significand, 8);
    std::memcpy(reinterpret_cast<char*>(&x) + 8, &e.sign_exponent, 2);
    return x;
}

}  // namespace rv
