// Working-format values in tests, whichever format the build uses: decimal
// constants, the few functions of <cmath> the tests use, and showing a value.
//
// ext(v) is the working-format value nearest the host's long double v (the
// compiler's parse of a literal such as 1.7L): on x86-64 the long double is
// the x87 format itself and this is its bits; where it is wider (a 128-bit
// long double) it is rounded to the 64-bit significand, to nearest even.
// host(x) is x as a long double, exact wherever the long double has at least
// 64 significand bits. The others work on the 80-bit image, the same in both
// formats.
#pragma once

#include <cmath>
#include <cstdint>
#include <ostream>

#include "scene/working_format.h"

namespace rv::test {

inline extended ext(long double v)
{
#if __LDBL_MANT_DIG__ == 64 && !ROOMVIEW_SOFT_WORKING_FORMAT
    return v;
#else
    if (v == 0 || std::isnan(v) || std::isinf(v)) return extended(double(v));
    int e;
    const long double m = std::frexp(std::fabs(v), &e);  // [1/2, 1)
    long double top = std::rint(std::ldexp(m, 64));      // 64 bits, to nearest even
    if (top == std::ldexp(1.0L, 64)) {
        top = std::ldexp(1.0L, 63);
        ++e;
    }
    const uint16_t sign = std::signbit(v) ? EXTENDED_SIGN : 0;
    return from_ext_bits({uint64_t(top), uint16_t(sign | (e - 1 + EXTENDED_BIAS))});
#endif
}

inline long double host(extended x)
{
#if __LDBL_MANT_DIG__ == 64 && !ROOMVIEW_SOFT_WORKING_FORMAT
    return x;
#else
    const ExtendedBits b = to_ext_bits(x);
    const int e = b.sign_exponent & EXTENDED_EXPONENT_MASK;
    long double v;
    if (e == EXTENDED_EXPONENT_MASK)
        v = (b.significand << 1) ? NAN : INFINITY;
    else
        v = std::ldexp((long double)b.significand, (e == 0 ? 1 : e) - EXTENDED_BIAS - 63);
    return (b.sign_exponent & EXTENDED_SIGN) ? -v : v;
#endif
}

// sign * significand / 2^63 * 2^unbiased, from its fields.
inline extended make_extended(bool negative, int unbiased, uint64_t significand)
{
    return from_ext_bits(
        {significand, uint16_t((negative ? EXTENDED_SIGN : 0) | (unbiased + EXTENDED_BIAS))});
}

// digits / 10^places, the working-format value nearest that decimal on every
// host (where the long double is a plain double, ext() of a literal is not):
// both operands are exact (10^27 = 2^27 5^27, and 5^27 < 2^64), so the
// division rounds once.
inline extended decimal(uint64_t digits, int places)
{
    extended power = 1;
    for (int i = 0; i < places; ++i) power = power * 10;
    return extended(digits) / power;
}

// 2^k, for k in the normal range.
inline extended two_to(int k)
{
    return make_extended(false, k, EXTENDED_INTEGER_BIT);
}

// x * 2^k, exact while the result stays a normal number.
inline extended scaled(extended x, int k)
{
    return x * two_to(k);
}

inline extended abs_of(extended x)
{
    ExtendedBits b = to_ext_bits(x);
    b.sign_exponent &= EXTENDED_EXPONENT_MASK;
    return from_ext_bits(b);
}

inline bool sign_of(extended x)
{
    return (to_ext_bits(x).sign_exponent & EXTENDED_SIGN) != 0;
}

inline bool is_finite(extended x)
{
    return (to_ext_bits(x).sign_exponent & EXTENDED_EXPONENT_MASK) != EXTENDED_EXPONENT_MASK;
}

// The power of two of a normal number (ilogb).
inline int exponent_of(extended x)
{
    return (to_ext_bits(x).sign_exponent & EXTENDED_EXPONENT_MASK) - EXTENDED_BIAS;
}

}  // namespace rv::test

#if ROOMVIEW_SOFT_WORKING_FORMAT
namespace rv {

// Test messages show a software value as the x87 would print it.
inline std::ostream& operator<<(std::ostream& os, SoftExtended x)
{
    return os << test::host(x);
}

}  // namespace rv
#endif
