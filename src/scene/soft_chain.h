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
//
// A zero keeps the exponent 0 of its encoding, which every zero a chain
// makes has too: far below every number's (the numbers' lie within 8400 of
// the bias), so a sum with a zero operand goes to the branch of operands
// far apart by itself, and only there is a zero tested for.
#pragma once

#include <bit>
#include <cstdint>

#include "scene/real48_fast.h"
#include "scene/soft_extended.h"

namespace rv {

// (-1)^sign * m / 2^63 * 2^(exponent - bias), the top bit of m set; or a
// zero, m == 0 and exponent 0.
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

// An exact result before its one rounding, on 64-bit halves:
// (-1)^sign * (hi + lo / 2^64) / 2^63 * 2^(exponent - bias), hi's top bit
// set; or a zero, hi == lo == 0 and exponent 0. Each
// operation hands its exact result to what follows it: the rounding to 64
// bits (Rounding), or, for a stage's last operation, the rounding with the
// store rule's narrowing after it in one step (Narrowing, below), each form
// of the result finished where it is made.
struct SoftExact {
    uint64_t hi, lo;
    int32_t exponent;
    uint16_t sign;
};

// Rounded to hi's 64 bits to nearest even: up exactly when lo is above a
// half, or a half with hi odd, that is when adding HALF - 1 + (hi & 1) to lo
// carries. A carry out of hi leaves 1.000... one binade up: only hi all
// ones rounded up does that, so it is a branch, never taken in practice,
// where a selection would cost every rounding its instructions. A zero
// stays a zero.
struct Rounding {
    [[gnu::always_inline]] SoftParts operator()(uint16_t sign, int32_t exponent, uint64_t hi,
                                                uint64_t lo) const
    {
        uint64_t ignored, significand;
        const bool up = __builtin_add_overflow(lo, HALF - 1 + (hi & 1), &ignored);
        if (__builtin_add_overflow(hi, uint64_t(up), &significand)) [[unlikely]]
            return SoftParts{EXTENDED_INTEGER_BIT, exponent + 1, sign};
        return SoftParts{significand, exponent, sign};
    }
};

[[gnu::always_inline]] inline SoftParts rounded(SoftExact x)
{
    return Rounding{}(x.sign, x.exponent, x.hi, x.lo);
}

// a + b of two numbers whose exponents differ by 64 or more: the
// smaller one falls wholly below the larger one's last place, where the
// general alignment folds it into the rounding.
[[gnu::noinline]] inline SoftExact add_far_apart(SoftParts a, SoftParts b)
{
    const Unrounded u = add_exact(a.sign, a.exponent, a.m, b.sign, b.exponent, b.m);
    return SoftExact{uint64_t(u.m >> 64), uint64_t(u.m), u.exponent, u.sign};
}

// a + b, finished by out. The larger exponent comes first and the smaller
// operand is aligned to it on 64-bit halves (hi under the larger
// significand, lo the bits below its last place): numbers of a stage lie
// fewer than 64 binades apart, so nothing falls off the bottom and the exact
// sum or difference is hi:lo, renormalised by one count of leading zeros.
// Two zeros share their exponent and add so too, to a zero (+0 where their
// signs differ, as a cancellation's); a zero and a number lie thousands of
// binades apart, and the number is the sum, exact.
template <typename Out>
[[gnu::always_inline]] inline SoftParts add_then(SoftParts a, SoftParts b, Out out,
                                                 uint16_t flip_b = 0)
{
    // The fields one by one, b's sign turned where b is subtracted.
    const uint16_t sa = a.sign, sb = uint16_t(b.sign ^ flip_b);
    // The larger exponent first, by selections: which one it is follows the
    // data. Of equal exponents either may come first: a sum is the same, and
    // a difference that borrows is turned round below.
    const bool swap = a.exponent < b.exponent;
    const uint64_t big_m = swap ? b.m : a.m, small_m = swap ? a.m : b.m;
    const int32_t big_e = swap ? b.exponent : a.exponent;
    const uint32_t d = uint32_t(swap ? b.exponent - a.exponent : a.exponent - b.exponent);
    const uint16_t big_s = swap ? sb : sa, small_s = swap ? sa : sb;
    if (d >= 64) [[unlikely]] {
        // A row that adds a zero (an operand zero on its whole polygon)
        // does so on every pixel: here, inline, no more than a test.
        if (small_m == 0) return out(big_s, big_e, big_m, 0);
        const SoftExact x = add_far_apart(a, SoftParts{b.m, b.exponent, sb});
        return out(x.sign, x.exponent, x.hi, x.lo);
    }
    const uint64_t bh = small_m >> d;
    const uint64_t bl = (small_m << 1) << (63 - d);  // 0 when d == 0
    if (sa == sb) {
        uint64_t hi;
        const bool carried = __builtin_add_overflow(big_m, bh, &hi);
        if (!carried) return out(sa, big_e, hi, bl);
        // One binade up: the bit shifted out joins lo, whose own last bit
        // stays as a sticky bit.
        return out(sa, big_e + 1, hi >> 1 | EXTENDED_INTEGER_BIT, hi << 63 | bl >> 1 | (bl & 1));
    }
    const uint64_t lo = 0 - bl;
    // bh + 1 cannot carry: below the first place, bh is under 2^63.
    uint64_t hi;
    const bool borrowed = __builtin_sub_overflow(big_m, bh + uint64_t(bl != 0), &hi);
    // Only of equal exponents (lo then 0): the smaller significand came first,
    // and the difference is the other one's, of its sign.
    const uint16_t sign = borrowed ? small_s : big_s;
    hi = borrowed ? 0 - hi : hi;
    if (hi >> 63) return out(sign, big_e, hi, lo);
    if (hi != 0) {
        // A shift of 1 to 63 brings the top bit up; lo's bits follow it
        // exactly, so the rounding sees the whole difference.
        const int shift = std::countl_zero(hi);
        return out(sign, big_e - shift, hi << shift | lo >> (64 - shift), lo << shift);
    }
    // x - x is +0 when rounding to nearest.
    if (lo == 0) return out(0, 0, 0, 0);
    const int shift = std::countl_zero(lo);
    return out(sign, big_e - 64 - shift, lo << shift, 0);
}

inline SoftParts negated(SoftParts x)
{
    return SoftParts{x.m, x.exponent, uint16_t(x.sign ^ EXTENDED_SIGN)};
}

template <typename Out>
[[gnu::always_inline]] inline SoftParts subtract_then(SoftParts a, SoftParts b, Out out)
{
    return add_then(a, b, out, EXTENDED_SIGN);
}

// a * b; a zero operand gives the zero of the product's sign. The product
// of two numbers' significands is at least 2^126, so its upper half is zero
// exactly when an operand is: one test of the product, not two of the
// operands.
template <typename Out>
[[gnu::always_inline]] inline SoftParts product_then(SoftParts a, SoftParts b, uint128 p, Out out)
{
    const uint16_t sign = a.sign ^ b.sign;
    if (uint64_t(p >> 64) == 0) [[unlikely]]
        return out(sign, 0, 0, 0);
    const Unrounded u = normalised_product(sign, a.exponent, b.exponent, p);
    return out(sign, u.exponent, uint64_t(u.m >> 64), uint64_t(u.m));
}

template <typename Out>
[[gnu::always_inline]] inline SoftParts multiply_then(SoftParts a, SoftParts b, Out out)
{
    return product_then(a, b, multiply_64x64(a.m, b.m), out);
}

// a / b finished by out, its quotient and rest made by exact(sign): the
// zero divisor and dividend, whatever the divisor's kind.
template <typename Out, typename Exact>
[[gnu::always_inline]] inline SoftParts quotient_then(SoftParts a, SoftParts b, bool& ok, Out out,
                                                      Exact exact)
{
    const uint16_t sign = a.sign ^ b.sign;
    if (b.m == 0) [[unlikely]] {
        ok = false;
        return b;
    }
    if (a.m == 0) return out(sign, 0, 0, 0);
    const Unrounded u = exact(sign);
    return out(sign, u.exponent, uint64_t(u.m >> 64), uint64_t(u.m));
}

// a / b, the quotient's 64 bits and a code for the rest that rounds as the
// exact rest would; a zero divisor (an infinity or not-a-number) clears ok.
template <typename Out>
[[gnu::always_inline]] inline SoftParts divide_then(SoftParts a, SoftParts b, bool& ok, Out out)
{
    return quotient_then(a, b, ok, out, [&](uint16_t sign) {
        return divide_exact(sign, a.exponent, a.m, b.exponent, b.m);
    });
}

// A divisor that a row's quotients share, with what makes its quotients
// quicker (wide_int.h); a zero one has none.
struct SoftDivisor {
    SoftParts parts;
    SharedDivisor shared;
};

inline SoftDivisor soft_divisor(SoftParts b)
{
    return SoftDivisor{b, b.m == 0 ? SharedDivisor{0, 0} : shared_divisor(b.m)};
}

// a / b as divide_then makes it.
template <typename Out>
[[gnu::always_inline]] inline SoftParts divide_then(SoftParts a, const SoftDivisor& b, bool& ok,
                                                    Out out)
{
    return quotient_then(a, b.parts, ok, out, [&](uint16_t sign) {
        return divide_exact_by(sign, a.exponent, a.m, b.parts.exponent, b.shared);
    });
}

// The operations rounded once, as SoftExtended's.
[[gnu::always_inline]] inline SoftParts add(SoftParts a, SoftParts b)
{
    return add_then(a, b, Rounding{});
}

[[gnu::always_inline]] inline SoftParts subtract(SoftParts a, SoftParts b)
{
    return subtract_then(a, b, Rounding{});
}

[[gnu::always_inline]] inline SoftParts multiply(SoftParts a, SoftParts b)
{
    return multiply_then(a, b, Rounding{});
}

// a * b where b is a row's or a column's number (an integer below 2^32, so
// that its significand's low 32 bits are zero), rounded once.
[[gnu::always_inline]] inline SoftParts multiply_by_integer(SoftParts a, SoftParts b)
{
    return product_then(a, b, multiply_64x64_by_upper(a.m, b.m), Rounding{});
}

[[gnu::always_inline]] inline SoftParts divide(SoftParts a, SoftParts b, bool& ok)
{
    return divide_then(a, b, ok, Rounding{});
}

// The widening of a double's bits as the fast path's widen_bits makes it: a
// zero, or the fields of a normal double (any other bits give some value of
// theirs, as there).
inline SoftParts parts_of_double_bits(uint64_t bits)
{
    const uint64_t magnitude = bits & ~DOUBLE_SIGN;
    const bool zero = magnitude == 0;
    return SoftParts{zero ? 0 : EXTENDED_INTEGER_BIT | bits << 11,
                     zero ? 0 : int32_t(magnitude >> DOUBLE_FRACTION_BITS) - 1023 + EXTENDED_BIAS,
                     uint16_t(uint16_t(bits >> 48) & EXTENDED_SIGN)};
}

// The store rule applied to an exact result once rounded to 64 bits, as
// the fast path keeps its results: the bits of the double holding the Real48
// value (zero as +0), and the same value taken apart, as
// parts_of_double_bits would read the bits back. The rounding to 64 bits
// adds its unit (up) to hi; the store rule's first dropped bit then rounds
// the 40-bit magnitude away from zero. Both are one addition: hi + up
// carries out of 64 bits only when hi is all ones, and then hi + up + 2^23
// carries too and leaves the same 1.000... one binade up. ordinary is
// false, as finish_narrowing says, where the value must go through the exact
// store (bits and parts then hold some value of the result's).
struct Narrowing {
    uint64_t& bits;
    bool& ordinary;

    [[gnu::always_inline]] SoftParts operator()(uint16_t sign, int32_t exponent, uint64_t hi,
                                                uint64_t lo) const
    {
        constexpr uint64_t FIRST_DROPPED = uint64_t(1) << 23;
        uint64_t ignored, m;
        const bool up = __builtin_add_overflow(lo, HALF - 1 + (hi & 1), &ignored);
        // A carry (hi's top 41 bits all ones) is a branch, as in Rounding.
        int32_t e = exponent;
        if (__builtin_add_overflow(hi, FIRST_DROPPED + uint64_t(up), &m)) [[unlikely]] {
            m = EXTENDED_INTEGER_BIT;
            ++e;
        } else {
            m &= ~(2 * FIRST_DROPPED - 1);
        }
        const uint64_t biased = uint64_t(e - EXTENDED_BIAS + 1023);
        // m's integer bit lands on the exponent's last place and adds the
        // one taken off it. (An exponent out of the double's range, which is
        // not ordinary, gives some bits of its own.)
        const uint64_t b = uint64_t(sign) << 48 |
                           (((biased - 1) << DOUBLE_FRACTION_BITS) + (m >> 11));
        const bool zero = hi == 0;
        bits = zero ? 0 : b;
        ordinary =
            zero | (biased - DOUBLE_EXPONENT_LOW < DOUBLE_EXPONENT_HIGH - DOUBLE_EXPONENT_LOW);
        // A zero's m is 0 already: 2^23 is dropped with the bits below.
        return SoftParts{m, e, zero ? uint16_t(0) : sign};
    }
};

[[gnu::always_inline]] inline SoftParts narrowed_parts(SoftExact x, uint64_t& bits, bool& ordinary)
{
    return Narrowing{bits, ordinary}(x.sign, x.exponent, x.hi, x.lo);
}

// The same of a value already rounded to 64 bits.
inline bool narrowed_bits(SoftParts x, uint64_t& bits)
{
    bool ordinary;
    narrowed_parts(SoftExact{x.m, 0, x.exponent, x.sign}, bits, ordinary);
    return ordinary;
}

}  // namespace soft

}  // namespace rv
