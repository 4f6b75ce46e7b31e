// soft_chain.h - chains of software working-format operations on values
// taken apart once
//
// A row stage of the fast raster path runs a few additions, multiplications
// and a division per pixel, on operands that are zeros or normal numbers of
// moderate size. SoftParts carries such a value as its fields, so that a
// chain neither packs nor unpacks the exponent word between its operations,
// nor tests every operand for the special classes, nor every result for the
// edges of the range.
//
// The inputs of a chain are taken apart by parts_of, which accepts zeros and
// normal numbers of magnitude 2^-4096 to 2^4097 (every value the stages
// take in is far inside: Real48 values, screen coordinates and products of a
// few of them). A stage's chain makes at most two multiplications and three
// additions, or three additions and a division, on such inputs and values
// narrowed to 6 bytes: a sum lies at most a binade above its larger operand,
// a difference that is not zero at most 63 binades below its smaller one, and
// so a product or quotient within 2^+-8400. Every result stays some 8000
// binades inside the normal range, where rounding in place is the whole story: no overflow, no
// gradual underflow, no check for either.
//
// Each operation is SoftExtended's own (the same exact result, rounded once
// to nearest even), so a chain gives the bits of the same expression in
// SoftExtended. The zero of a cancellation is +0, as there; signs of zeros
// are kept only as far as the rules allow cheaply: the fast path narrows
// every zero to +0, so no stage result depends on the sign of a zero. A
// division by zero is the one result a chain cannot give: `ok` is cleared
// and the caller evaluates the expression with SoftExtended instead.
#pragma once

#include <bit>
#include <cstdint>

#include "scene/real48_fast.h"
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

// The binades parts_of accepts, either side of 1.
constexpr int32_t CHAIN_EXPONENT_LIMIT = 4096;

// x taken apart; ok cleared unless x is a zero or a normal number of the
// magnitudes a chain accepts.
inline SoftParts parts_of(SoftExtended x, bool& ok)
{
    const int32_t exponent = x.sign_exponent & EXTENDED_EXPONENT_MASK;
    const bool in_range = uint32_t(exponent - (EXTENDED_BIAS - CHAIN_EXPONENT_LIMIT)) <=
                          uint32_t(2 * CHAIN_EXPONENT_LIMIT);
    ok &= is_zero(x) || (is_normal(x) && in_range);
    return SoftParts{x.significand, exponent, uint16_t(x.sign_exponent & EXTENDED_SIGN)};
}

inline SoftExtended packed(SoftParts x)
{
    if (x.m == 0) return SoftExtended{0, x.sign};
    return SoftExtended{x.m, uint16_t(x.sign | x.exponent)};
}

// hi:lo, hi's top bit set, rounded to hi's 64 bits to nearest even, in place.
// Up exactly when lo is above a half, or a half with hi odd: when adding
// HALF - 1 + (hi & 1) to lo carries. A carry out of hi leaves 1.000... one
// binade up.
[[gnu::always_inline]] inline SoftParts rounded(uint16_t sign, int32_t exponent, uint64_t hi,
                                                uint64_t lo)
{
    uint64_t ignored, significand;
    const bool up = __builtin_add_overflow(lo, HALF - 1 + (hi & 1), &ignored);
    const bool carried = __builtin_add_overflow(hi, uint64_t(up), &significand);
    return SoftParts{significand | uint64_t(carried) << 63, exponent + int32_t(carried), sign};
}

// a + b of two normal numbers whose exponents differ by 64 or more: the
// smaller one falls wholly below the larger one's last place, where the
// general alignment folds it into the rounding.
[[gnu::noinline]] inline SoftParts add_far_apart(SoftParts a, SoftParts b)
{
    const Unrounded u = add_exact(a.sign, a.exponent, a.m, b.sign, b.exponent, b.m);
    return rounded(u.sign, u.exponent, uint64_t(u.m >> 64), uint64_t(u.m));
}

// a + b. A zero operand leaves the other, which is normal and so its own
// rounding; two zeros give a zero. Otherwise the larger magnitude comes
// first and the smaller one is aligned to it on 64-bit halves (hi under the
// larger significand, lo the bits below its last place): operands of a
// stage lie fewer than 64 binades apart, so nothing falls off the bottom and
// the exact sum or difference is hi:lo, renormalised by one count of
// leading zeros before its one rounding.
[[gnu::always_inline]] inline SoftParts add(SoftParts a, SoftParts b)
{
    if (a.m == 0) return b.m == 0 ? SoftParts{0, 0, uint16_t(a.sign & b.sign)} : b;
    if (b.m == 0) return a;
    // Which one is larger follows the data: selections, not branches.
    const bool swap = a.exponent < b.exponent || (a.exponent == b.exponent && a.m < b.m);
    const SoftParts big = swap ? b : a, small = swap ? a : b;
    const uint32_t d = uint32_t(big.exponent - small.exponent);
    if (d >= 64) [[unlikely]]
        return add_far_apart(a, b);
    const uint64_t bh = small.m >> d;
    const uint64_t bl = (small.m << 1) << (63 - d);  // 0 when d == 0
    if (big.sign == small.sign) {
        uint64_t hi;
        const bool carried = __builtin_add_overflow(big.m, bh, &hi);
        if (!carried) return rounded(big.sign, big.exponent, hi, bl);
        // One binade up: the bit shifted out joins lo, whose own last bit
        // stays as a sticky bit.
        return rounded(big.sign, big.exponent + 1, hi >> 1 | EXTENDED_INTEGER_BIT,
                       hi << 63 | bl >> 1 | (bl & 1));
    }
    const uint64_t lo = 0 - bl;
    const uint64_t hi = big.m - bh - uint64_t(bl != 0);
    if (hi >> 63) return rounded(big.sign, big.exponent, hi, lo);
    if (hi != 0) {
        // A shift below 64 brings the top bit up; lo's bits follow it
        // exactly, so the rounding sees the whole difference.
        const int shift = std::countl_zero(hi);
        return rounded(big.sign, big.exponent - shift, hi << shift | (lo >> 1) >> (63 - shift),
                       lo << shift);
    }
    // x - x is +0 when rounding to nearest.
    if (lo == 0) return SoftParts{0, 0, 0};
    const int shift = std::countl_zero(lo);
    return SoftParts{lo << shift, big.exponent - 64 - shift, big.sign};
}

inline SoftParts negated(SoftParts x)
{
    return SoftParts{x.m, x.exponent, uint16_t(x.sign ^ EXTENDED_SIGN)};
}

[[gnu::always_inline]] inline SoftParts subtract(SoftParts a, SoftParts b)
{
    return add(a, negated(b));
}

// a * b; a zero operand gives the zero of the product's sign.
[[gnu::always_inline]] inline SoftParts multiply(SoftParts a, SoftParts b)
{
    const uint16_t sign = a.sign ^ b.sign;
    if ((a.m == 0) | (b.m == 0)) [[unlikely]]
        return SoftParts{0, 0, sign};
    const Unrounded u = multiply_exact(sign, a.exponent, a.m, b.exponent, b.m);
    return rounded(sign, u.exponent, uint64_t(u.m >> 64), uint64_t(u.m));
}

// a / b; a zero divisor (an infinity or not-a-number) clears ok.
[[gnu::always_inline]] inline SoftParts divide(SoftParts a, SoftParts b, bool& ok)
{
    const uint16_t sign = a.sign ^ b.sign;
    if (b.m == 0) [[unlikely]] {
        ok = false;
        return b;
    }
    if (a.m == 0) return SoftParts{0, 0, sign};
    const Unrounded u = divide_exact(sign, a.exponent, a.m, b.exponent, b.m);
    return rounded(sign, u.exponent, uint64_t(u.m >> 64), uint64_t(u.m));
}

// The widening of a double's bits as the fast path's widen_bits makes it: a
// zero, or the fields of a normal double (any other bits give some value of
// theirs, as there).
inline SoftParts parts_of_double_bits(uint64_t bits)
{
    const uint64_t magnitude = bits & ~DOUBLE_SIGN;
    return SoftParts{magnitude == 0 ? 0 : EXTENDED_INTEGER_BIT | bits << 11,
                     int32_t(magnitude >> DOUBLE_FRACTION_BITS) - 1023 + EXTENDED_BIAS,
                     uint16_t(uint16_t(bits >> 48) & EXTENDED_SIGN)};
}

// The store rule applied to x, as the fast path keeps its results: the bits
// of the double holding the Real48 value (zero as +0), and the same value
// taken apart, as parts_of_double_bits would read the bits back. The first
// dropped bit rounds the 40-bit magnitude away from zero, a carry out of the
// significand leaving 1.000... one binade up. ordinary is false, as
// finish_narrowing says, where the value must go through the exact store
// (bits and parts then hold some value of x's).
[[gnu::always_inline]] inline SoftParts narrowed_parts(SoftParts x, uint64_t& bits, bool& ordinary)
{
    constexpr uint64_t FIRST_DROPPED = uint64_t(1) << 23;
    uint64_t m;
    const bool carried = __builtin_add_overflow(x.m, FIRST_DROPPED, &m);
    m = (m & ~(2 * FIRST_DROPPED - 1)) | uint64_t(carried) << 63;
    const int32_t e = x.exponent + int32_t(carried);
    const uint64_t exponent = uint64_t(e - EXTENDED_BIAS + 1023);
    const uint64_t b = uint64_t(x.sign) << 48 | (exponent & 0x7FF) << DOUBLE_FRACTION_BITS |
                       ((m >> 11) & ((uint64_t(1) << DOUBLE_FRACTION_BITS) - 1));
    const bool zero = x.m == 0;
    bits = zero ? 0 : b;
    ordinary = zero | (exponent - DOUBLE_EXPONENT_LOW < DOUBLE_EXPONENT_HIGH - DOUBLE_EXPONENT_LOW);
    return SoftParts{zero ? 0 : m, e, zero ? uint16_t(0) : x.sign};
}

inline bool narrowed_bits(SoftParts x, uint64_t& bits)
{
    bool ordinary;
    narrowed_parts(x, bits, ordinary);
    return ordinary;
}

}  // namespace soft

}  // namespace rv
