// soft_chain.h - chains of software working-format operations on values
// taken apart once
//
// A row stage of the fast raster path runs a few additions, multiplications
// and a division per pixel, on operands that are zeros or normal numbers and
// with results far inside the normal range. SoftParts carries such a value
// as its fields, so that a chain neither packs nor unpacks the exponent word
// between its operations, nor tests every operand for the special classes.
//
// Each operation is SoftExtended's own (the same exact result, rounded once
// the same way: add_exact, multiply_exact, divide_exact), so a chain gives the
// bits of the same expression in SoftExtended as long as every value stays a
// zero or a normal number. What a chain cannot give, it reports: `ok` is
// cleared when an operand or a result is anything else (a rounded result
// outside the normal range, a zero from cancellation, a division by zero),
// and the caller then evaluates the expression with SoftExtended instead.
// Zeros are operands here (an axis along a coordinate has two), but their
// signs are kept only as far as the rules allow cheaply: the fast path
// narrows every zero to +0 and never divides by one, so no stage result
// depends on the sign of a zero.
#pragma once

#include <bit>
#include <cstdint>

#include "scene/soft_extended.h"

namespace rv {

// (-1)^sign * m / 2^63 * 2^(exponent - bias), the top bit of m set; or a
// zero, m == 0 (its exponent then meaningless).
struct SoftParts {
    uint64_t m;
    int32_t exponent;
    uint16_t sign;  // 0 or EXTENDED_SIGN
};

namespace soft {

// x taken apart; ok cleared unless x is a zero or a normal number.
inline SoftParts parts_of(SoftExtended x, bool& ok)
{
    ok &= is_normal(x) || is_zero(x);
    return SoftParts{x.significand, x.sign_exponent & EXTENDED_EXPONENT_MASK,
                     uint16_t(x.sign_exponent & EXTENDED_SIGN)};
}

inline SoftExtended packed(SoftParts x)
{
    if (x.m == 0) return SoftExtended{0, x.sign};
    return SoftExtended{x.m, uint16_t(x.sign | x.exponent)};
}

// round_to_format for a result that is to be normal: the same rounding; ok
// cleared unless the exponent lies where round_to_format rounds in place and
// a carry cannot reach the infinity (so also for the zero of a
// cancellation, whose exponent is 0).
[[gnu::always_inline]] inline SoftParts rounded_parts(const Unrounded& u, bool& ok)
{
    ok &= uint32_t(u.exponent - 1) < 0x7FFDu;
    uint64_t significand = uint64_t(u.m >> 64);
    const uint64_t rest = uint64_t(u.m);
    significand += uint64_t(rest > HALF) | (uint64_t(rest == HALF) & significand);
    // A carry out of the significand leaves 1.000... one binade up.
    const uint64_t carried = significand == 0;
    significand |= carried << 63;
    return SoftParts{significand, u.exponent + int32_t(carried), u.sign};
}

// a + b. A zero operand leaves the other, which is normal and so its own
// rounding; two zeros give a zero.
[[gnu::always_inline]] inline SoftParts add(SoftParts a, SoftParts b, bool& ok)
{
    if (a.m == 0) return b.m == 0 ? SoftParts{0, 0, uint16_t(a.sign & b.sign)} : b;
    if (b.m == 0) return a;
    return rounded_parts(add_exact(a.sign, a.exponent, a.m, b.sign, b.exponent, b.m), ok);
}

inline SoftParts negated(SoftParts x)
{
    return SoftParts{x.m, x.exponent, uint16_t(x.sign ^ EXTENDED_SIGN)};
}

[[gnu::always_inline]] inline SoftParts subtract(SoftParts a, SoftParts b, bool& ok)
{
    return add(a, negated(b), ok);
}

// a * b; a zero operand gives the zero of the product's sign.
[[gnu::always_inline]] inline SoftParts multiply(SoftParts a, SoftParts b, bool& ok)
{
    const uint16_t sign = a.sign ^ b.sign;
    if ((a.m == 0) | (b.m == 0)) return SoftParts{0, 0, sign};
    return rounded_parts(multiply_exact(sign, a.exponent, a.m, b.exponent, b.m), ok);
}

// a / b; a zero divisor (an infinity or not-a-number) clears ok. So does a
// divisor without its top bit, which only an operand already refused can
// give: the division of the significands would not fit its 64 bits.
[[gnu::always_inline]] inline SoftParts divide(SoftParts a, SoftParts b, bool& ok)
{
    const uint16_t sign = a.sign ^ b.sign;
    if (!(b.m >> 63)) {
        ok = false;
        return b;
    }
    if (a.m == 0) return SoftParts{0, 0, sign};
    return rounded_parts(divide_exact(sign, a.exponent, a.m, b.exponent, b.m), ok);
}

// The widening of a double's bits as the fast path's widen_bits makes it: a
// zero, or the fields of a normal double (any other bits give some value of
// theirs, as there).
inline SoftParts parts_of_double_bits(uint64_t bits)
{
    const uint64_t magnitude = bits & ~(uint64_t(1) << 63);
    return SoftParts{magnitude == 0 ? 0 : EXTENDED_INTEGER_BIT | bits << 11,
                     int32_t(magnitude >> 52) - 1023 + EXTENDED_BIAS,
                     uint16_t(uint16_t(bits >> 48) & EXTENDED_SIGN)};
}

// truncated_double (soft_extended.h) of the value: x cut to 53 bits toward
// zero; ok cleared outside the double's normal range, where truncated_double
// rounds instead.
inline double truncated_double(SoftParts x, bool& ok)
{
    if (x.m == 0) return std::bit_cast<double>(uint64_t(x.sign) << 48);
    const int32_t e = x.exponent - EXTENDED_BIAS + 1023;
    ok &= uint32_t(e - 1) < 0x7FDu;
    return std::bit_cast<double>(uint64_t(x.sign) << 48 | uint64_t(uint32_t(e)) << 52 |
                                 ((x.m >> 11) & ((uint64_t(1) << 52) - 1)));
}

}  // namespace soft

}  // namespace rv
