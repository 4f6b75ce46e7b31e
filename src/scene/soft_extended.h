// soft_extended.h - the 80-bit working format in software
//
// SoftExtended is the x87 80-bit extended format computed with 64-bit
// integers: it holds the x87 memory image (ExtendedBits: a 64-bit significand
// with its integer bit, sign and 15-bit exponent, bias 16383), and every
// operation gives the bits the x87 gives with the precision control at 64
// bits, rounding to nearest even and every exception masked:
//
//   + - * / and square root, each rounded once from the exact result;
//   comparisons, unordered when an operand is not a number, -0 equal to +0;
//   construction from 32- and 64-bit integers and from a double (exact);
//   conversion to a double (rounded to nearest even), to an integral value
//   (ties to even, or toward zero) and, for values in range, to an integer.
//
// Range: the whole format. Zeros of both signs, denormals (accepted as
// operands and produced by gradual underflow), normals, infinities and
// not-a-numbers: a result beyond the largest finite value is an infinity, a
// non-zero value over zero a signed infinity, an invalid operation (0/0,
// inf - inf, 0 * inf, inf / inf, the root of a negative) the x87's default
// not-a-number, and a not-a-number operand comes back quieted, as the x87
// chooses between two. Encodings the x87 refuses as operands (an exponent
// without its integer bit: unnormals, pseudo-infinities, pseudo-NaNs) give
// the default not-a-number too. The exception flags are not kept: the
// program raises its errors from the values (a zero divisor, a store out of
// range), never from the flags. Outside this type's promise are only the
// other precisions and rounding directions, which the program never selects.
//
// Integer conversions follow the x87's store of an integer: a value out of
// the integer's range, or not a number, gives the most negative integer.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>
#include <utility>

#include "scene/extended_bits.h"
#include "scene/wide_int.h"

namespace rv {

struct SoftExtended;
constexpr SoftExtended soft_of_magnitude(bool negative, uint64_t magnitude);
constexpr SoftExtended soft_of_double(double d);

struct SoftExtended {
    uint64_t significand;
    uint16_t sign_exponent;

    SoftExtended() = default;
    constexpr SoftExtended(uint64_t s, uint16_t se) : significand(s), sign_exponent(se) {}
    // Integers and doubles enter exactly, as they do into an x87 register.
    constexpr SoftExtended(int32_t n) : SoftExtended(from_int(n)) {}
    constexpr SoftExtended(uint32_t n) : SoftExtended(soft_of_magnitude(false, n)) {}
    constexpr SoftExtended(int64_t n) : SoftExtended(from_int(n)) {}
    constexpr SoftExtended(uint64_t n) : SoftExtended(soft_of_magnitude(false, n)) {}
    constexpr SoftExtended(double d) : SoftExtended(soft_of_double(d)) {}
    // A long double literal would be the host's parse, which differs between
    // hosts: constants are given by their bits instead.
    SoftExtended(long double) = delete;

    explicit operator double() const
    {
        // A normal number in the double's normal range, inline; the rest out of line.
        const int32_t e = int32_t(sign_exponent & 0x7FFF) - 16383 + 1023;
        if (uint32_t(e - 1) >= 0x7FDu || !(significand >> 63)) [[unlikely]]
            return to_double_rare();
        uint64_t kept = (significand >> 11) & ((uint64_t(1) << 52) - 1);
        const uint64_t rest = significand & 0x7FF;
        const uint64_t bits = (uint64_t(sign_exponent >> 15) << 63 | uint64_t(e) << 52 | kept) +
                              uint64_t(rest > 0x400 || (rest == 0x400 && (kept & 1)));
        // A carry runs into the exponent, up to the infinity's encoding.
        return std::bit_cast<double>(bits);
    }
    explicit operator int32_t() const;
    explicit operator int64_t() const;

private:
    double to_double_rare() const;
    static constexpr SoftExtended from_int(int64_t n)
    {
        return soft_of_magnitude(n < 0, n < 0 ? 0 - uint64_t(n) : uint64_t(n));
    }
};

constexpr ExtendedBits bits_of(SoftExtended x)
{
    return ExtendedBits{x.significand, x.sign_exponent};
}

constexpr SoftExtended soft_of_bits(ExtendedBits b)
{
    return SoftExtended{b.significand, b.sign_exponent};
}

namespace soft {

constexpr uint64_t HALF = uint64_t(1) << 63;  // half a unit of the last place, below it
constexpr uint16_t DEFAULT_NAN_SIGN_EXPONENT = 0xFFFF;
constexpr uint64_t DEFAULT_NAN_SIGNIFICAND = 0xC000'0000'0000'0000;

// A normal number: exponent 1..7FFEh with the integer bit set.
constexpr bool is_normal(SoftExtended x)
{
    return uint32_t((x.sign_exponent & EXTENDED_EXPONENT_MASK) - 1) < 0x7FFEu &&
           (x.significand & EXTENDED_INTEGER_BIT) != 0;
}

// Tested together, without a branch between the two.
constexpr bool both_normal(SoftExtended a, SoftExtended b)
{
    return (unsigned(is_normal(a)) & unsigned(is_normal(b))) != 0;
}

// Rounds a value to the format: (-1)^sign * m / 2^127 * 2^(exponent - bias),
// with bit 127 of m set and exponent any integer. Out of line: results that
// overflow or lie below the normal range.
SoftExtended round_extreme(uint16_t sign, int32_t exponent, uint128 m);

inline SoftExtended round_to_format(uint16_t sign, int32_t exponent, uint128 m)
{
    if (uint32_t(exponent - 1) >= 0x7FFEu) [[unlikely]]
        return round_extreme(sign, exponent, m);
    uint64_t significand = uint64_t(m >> 64);
    const uint64_t rest = uint64_t(m);
    significand += uint64_t(rest > HALF) | (uint64_t(rest == HALF) & significand);
    // A carry out of the significand leaves 1.000... one binade up; at the top
    // of the range that is exactly the infinity's encoding.
    const uint64_t carried = significand == 0;
    significand |= carried << 63;
    return SoftExtended{significand, uint16_t(sign | uint32_t(exponent + int32_t(carried)))};
}

// A result before its rounding: (-1)^sign * m / 2^127 * 2^(exponent - bias),
// bit 127 of m set, or an exact zero (m == 0, then +0).
struct Unrounded {
    uint16_t sign;
    int32_t exponent;
    uint128 m;
};

inline SoftExtended round_to_format(const Unrounded& u)
{
    if (u.m == 0) [[unlikely]]
        return SoftExtended{0, 0};
    return round_to_format(u.sign, u.exponent, u.m);
}

// The operations on magnitudes given as sign, exponent (any integer: values
// below the normal range arrive normalised) and significand with its top bit
// set, exact before their one rounding.
[[gnu::always_inline]] inline Unrounded add_exact(uint16_t sa, int32_t ea, uint64_t ma,
                                                  uint16_t sb, int32_t eb, uint64_t mb)
{
    // The larger magnitude first, by selections: which one it is follows the
    // data, and a branch on it would be mispredicted half the time.
    const bool swap = ea < eb || (ea == eb && ma < mb);
    const uint16_t s1 = swap ? sb : sa, s2 = swap ? sa : sb;
    const int32_t e1 = swap ? eb : ea, e2 = swap ? ea : eb;
    const uint64_t m1 = swap ? mb : ma, m2 = swap ? ma : mb;
    sa = s1;
    sb = s2;
    ea = e1;
    eb = e2;
    ma = m1;
    mb = m2;
    // b aligned to a, on 64-bit halves: bh under a's significand, bl the bits
    // below its last place, with whatever falls off folded into bit 0.
    const uint32_t d = uint32_t(ea - eb);
    uint64_t bh, bl;
    if (d < 64) {
        bh = mb >> d;
        bl = d == 0 ? 0 : mb << (64 - d);
    } else if (d < 128) {
        const uint32_t k = d - 64;
        bh = 0;
        bl = k == 0 ? mb : (mb >> k) | uint64_t((mb << (64 - k)) != 0);
    } else {
        bh = 0;
        bl = 1;
    }
    if (sa == sb) {
        const uint64_t hi = ma + bh;
        if (hi < ma) {  // carried out of 64 bits: one binade up
            const uint64_t lo = hi << 63 | bl >> 1 | (bl & 1);
            return Unrounded{sa, ea + 1, uint128(hi >> 1 | EXTENDED_INTEGER_BIT) << 64 | lo};
        }
        return Unrounded{sa, ea, uint128(hi) << 64 | bl};
    }
    const uint64_t lo = 0 - bl;
    const uint64_t hi = ma - bh - uint64_t(bl != 0);
    if (hi >> 63) return Unrounded{sa, ea, uint128(hi) << 64 | lo};
    const uint128 difference = uint128(hi) << 64 | lo;
    if (difference == 0) return Unrounded{0, 0, 0};  // x - x is +0 when rounding to nearest
    const int shift = leading_zeros_128(difference);
    return Unrounded{sa, ea - shift, shift_left_128(difference, shift)};
}

inline SoftExtended add_finite(uint16_t sa, int32_t ea, uint64_t ma, uint16_t sb, int32_t eb,
                               uint64_t mb)
{
    return round_to_format(add_exact(sa, ea, ma, sb, eb, mb));
}

// The product p of two significands, which fills 127 or 128 bits, as a
// result: normalised without a branch, since which one follows the data.
inline Unrounded normalised_product(uint16_t sign, int32_t ea, int32_t eb, uint128 p)
{
    const int below = int(uint64_t(p >> 64) >> 63) ^ 1;
    return Unrounded{sign, ea + eb - EXTENDED_BIAS + 1 - below, shift_left_128_by_bit(p, below)};
}

inline Unrounded multiply_exact(uint16_t sign, int32_t ea, uint64_t ma, int32_t eb, uint64_t mb)
{
    return normalised_product(sign, ea, eb, multiply_64x64(ma, mb));
}

inline SoftExtended multiply_finite(uint16_t sign, int32_t ea, uint64_t ma, int32_t eb,
                                    uint64_t mb)
{
    const Unrounded u = multiply_exact(sign, ea, ma, eb, mb);
    return round_to_format(u.sign, u.exponent, u.m);
}

// The part of a quotient or root below its 64 bits, for the rounding: zero,
// below a half, exactly a half, or above.
constexpr uint64_t fraction_code(bool nonzero, bool above_half, bool half)
{
    return !nonzero ? 0 : above_half ? HALF + 1 : half ? HALF : 1;
}

// The quotient's 64 bits and a code for the rest, which the rounding reads as
// it would the exact rest. divide(hi, lo, remainder) divides by mb.
template <typename Divide>
[[gnu::always_inline]] inline Unrounded divide_exact_with(uint16_t sign, int32_t ea, uint64_t ma,
                                                          int32_t eb, uint64_t mb, Divide divide)
{
    // The quotient of the significands lies in [1/2, 2): scaled so that it
    // fills 64 bits.
    const bool at_least_one = ma >= mb;
    // Built from its 64-bit halves: the compiler would make the choice a
    // shift by a variable count, a library call on a 32-bit target.
    uint64_t r;
    const uint64_t q = divide(at_least_one ? ma >> 1 : ma, at_least_one ? ma << 63 : 0, r);
    // fraction_code(r != 0, r > mb - r, r == mb - r) by bits, without the
    // branches its choices would take: whether the rest reaches a half
    // follows the data, a coin's toss for the rounding. Half a unit and more
    // sets the top bit; a rest that is not zero and not exactly a half sets
    // bit 0 (a half implies r != 0).
    const uint64_t other = mb - r;
    const uint64_t rest = uint64_t(r >= other) << 63 | uint64_t((r != 0) & (r != other));
    return Unrounded{sign, ea - eb + EXTENDED_BIAS - int32_t(!at_least_one),
                     uint128(q) << 64 | rest};
}

inline Unrounded divide_exact(uint16_t sign, int32_t ea, uint64_t ma, int32_t eb, uint64_t mb)
{
    return divide_exact_with(sign, ea, ma, eb, mb, [mb](uint64_t hi, uint64_t lo, uint64_t& r) {
        return divide_128_by_64(uint128(hi) << 64 | uint128(lo), mb, r);
    });
}

// The same over a divisor shared by many quotients (d.d == mb).
inline Unrounded divide_exact_by(uint16_t sign, int32_t ea, uint64_t ma, int32_t eb,
                                 SharedDivisor d)
{
    return divide_exact_with(sign, ea, ma, eb, d.d, [d](uint64_t hi, uint64_t lo, uint64_t& r) {
        return divide_by_shared(hi, lo, d, r);
    });
}

inline SoftExtended divide_finite(uint16_t sign, int32_t ea, uint64_t ma, int32_t eb, uint64_t mb)
{
    const Unrounded u = divide_exact(sign, ea, ma, eb, mb);
    return round_to_format(u.sign, u.exponent, u.m);
}

SoftExtended square_root_finite(int32_t e, uint64_t m);

// Operands that are not both normal numbers.
SoftExtended add_special(SoftExtended a, SoftExtended b, uint16_t flip_b);
SoftExtended multiply_special(SoftExtended a, SoftExtended b);
SoftExtended divide_special(SoftExtended a, SoftExtended b);

enum class Order : uint8_t { LESS, EQUAL, GREATER, UNORDERED };
Order compare_special(SoftExtended a, SoftExtended b);

// Zeros are common operands (an axis along a coordinate has two), so they
// are handled here too.
constexpr bool is_zero(SoftExtended x)
{
    return (x.sign_exponent & EXTENDED_EXPONENT_MASK) == 0 && x.significand == 0;
}

[[gnu::always_inline]] inline SoftExtended add(SoftExtended a, SoftExtended b, uint16_t flip_b)
{
    if (!both_normal(a, b)) [[unlikely]] {
        const SoftExtended nb{b.significand, uint16_t(b.sign_exponent ^ flip_b)};
        if (is_zero(a) && is_normal(b)) return nb;
        if (is_zero(b) && is_normal(a)) return a;
        // -0 only from -0 + -0.
        if (is_zero(a) && is_zero(b)) return SoftExtended{0, uint16_t(a.sign_exponent & nb.sign_exponent)};
        return add_special(a, b, flip_b);
    }
    return add_finite(a.sign_exponent & EXTENDED_SIGN, a.sign_exponent & EXTENDED_EXPONENT_MASK,
                      a.significand, (b.sign_exponent ^ flip_b) & EXTENDED_SIGN,
                      b.sign_exponent & EXTENDED_EXPONENT_MASK, b.significand);
}

inline Order compare(SoftExtended a, SoftExtended b)
{
    if (!both_normal(a, b)) [[unlikely]]
        return compare_special(a, b);
    if (a.sign_exponent == b.sign_exponent && a.significand == b.significand) return Order::EQUAL;
    const bool negative_a = a.sign_exponent & EXTENDED_SIGN;
    if (negative_a != bool(b.sign_exponent & EXTENDED_SIGN))
        return negative_a ? Order::LESS : Order::GREATER;
    // Same sign: the exponent word, then the significand, orders the magnitudes.
    const bool smaller = a.sign_exponent < b.sign_exponent ||
                         (a.sign_exponent == b.sign_exponent && a.significand < b.significand);
    return smaller != negative_a ? Order::LESS : Order::GREATER;
}

}  // namespace soft

constexpr SoftExtended soft_of_magnitude(bool negative, uint64_t magnitude)
{
    const uint16_t sign = negative ? EXTENDED_SIGN : 0;
    if (magnitude == 0) return SoftExtended{0, sign};
    const int shift = std::countl_zero(magnitude);
    return SoftExtended{magnitude << shift, uint16_t(sign | (EXTENDED_BIAS + 63 - shift))};
}

constexpr SoftExtended soft_of_double(double d)
{
    const uint64_t bits = std::bit_cast<uint64_t>(d);
    const uint16_t sign = uint16_t((bits >> 48) & EXTENDED_SIGN);
    const int exponent = int((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    if (exponent == 0x7FF) {
        // Infinity, or a not-a-number, which the load quiets.
        const uint64_t quiet = fraction != 0 ? uint64_t(1) << 62 : 0;
        return SoftExtended{EXTENDED_INTEGER_BIT | quiet | fraction << 11,
                            uint16_t(sign | EXTENDED_EXPONENT_MASK)};
    }
    if (exponent == 0) {
        if (fraction == 0) return SoftExtended{0, sign};
        // A double's denormal is a normal number here.
        const int shift = std::countl_zero(fraction);
        return SoftExtended{fraction << shift,
                            uint16_t(sign | (EXTENDED_BIAS - 1022 - (shift - 11)))};
    }
    return SoftExtended{EXTENDED_INTEGER_BIT | fraction << 11,
                        uint16_t(sign | (exponent - 1023 + EXTENDED_BIAS))};
}

inline SoftExtended operator-(SoftExtended x)
{
    return SoftExtended{x.significand, uint16_t(x.sign_exponent ^ EXTENDED_SIGN)};
}

[[gnu::always_inline]] inline SoftExtended operator+(SoftExtended a, SoftExtended b)
{
    return soft::add(a, b, 0);
}

[[gnu::always_inline]] inline SoftExtended operator-(SoftExtended a, SoftExtended b)
{
    return soft::add(a, b, EXTENDED_SIGN);
}

[[gnu::always_inline]] inline SoftExtended operator*(SoftExtended a, SoftExtended b)
{
    if (!soft::both_normal(a, b)) [[unlikely]] {
        // A zero times a normal number is a zero of the product's sign.
        if ((soft::is_zero(a) && soft::is_normal(b)) || (soft::is_zero(b) && soft::is_normal(a)))
            return SoftExtended{0, uint16_t((a.sign_exponent ^ b.sign_exponent) & EXTENDED_SIGN)};
        return soft::multiply_special(a, b);
    }
    return soft::multiply_finite((a.sign_exponent ^ b.sign_exponent) & EXTENDED_SIGN,
                                 a.sign_exponent & EXTENDED_EXPONENT_MASK, a.significand,
                                 b.sign_exponent & EXTENDED_EXPONENT_MASK, b.significand);
}

[[gnu::always_inline]] inline SoftExtended operator/(SoftExtended a, SoftExtended b)
{
    if (!soft::both_normal(a, b)) [[unlikely]]
        return soft::divide_special(a, b);
    return soft::divide_finite((a.sign_exponent ^ b.sign_exponent) & EXTENDED_SIGN,
                               a.sign_exponent & EXTENDED_EXPONENT_MASK, a.significand,
                               b.sign_exponent & EXTENDED_EXPONENT_MASK, b.significand);
}

inline SoftExtended& operator+=(SoftExtended& a, SoftExtended b) { return a = a + b; }
inline SoftExtended& operator-=(SoftExtended& a, SoftExtended b) { return a = a - b; }
inline SoftExtended& operator*=(SoftExtended& a, SoftExtended b) { return a = a * b; }
inline SoftExtended& operator/=(SoftExtended& a, SoftExtended b) { return a = a / b; }

inline bool operator==(SoftExtended a, SoftExtended b)
{
    return soft::compare(a, b) == soft::Order::EQUAL;
}
inline bool operator!=(SoftExtended a, SoftExtended b) { return !(a == b); }
inline bool operator<(SoftExtended a, SoftExtended b)
{
    return soft::compare(a, b) == soft::Order::LESS;
}
inline bool operator>(SoftExtended a, SoftExtended b)
{
    return soft::compare(a, b) == soft::Order::GREATER;
}
inline bool operator<=(SoftExtended a, SoftExtended b)
{
    const soft::Order o = soft::compare(a, b);
    return o == soft::Order::LESS || o == soft::Order::EQUAL;
}
inline bool operator>=(SoftExtended a, SoftExtended b)
{
    const soft::Order o = soft::compare(a, b);
    return o == soft::Order::GREATER || o == soft::Order::EQUAL;
}

// x cut to a double's 53 bits toward zero, for a normal x in the double's
// normal range (else the double nearest x): the fast raster path narrows it
// by the bits a double keeps.
inline double truncated_double(SoftExtended x)
{
    const int32_t e = int32_t(x.sign_exponent & EXTENDED_EXPONENT_MASK) - EXTENDED_BIAS + 1023;
    if (uint32_t(e - 1) >= 0x7FDu || !(x.significand >> 63)) [[unlikely]]
        return double(x);
    return std::bit_cast<double>(uint64_t(x.sign_exponent >> 15) << 63 | uint64_t(e) << 52 |
                                 ((x.significand >> 11) & ((uint64_t(1) << 52) - 1)));
}

SoftExtended sqrt(SoftExtended x);
// The nearest integral value, ties to even, and the integral part (toward
// zero); a zero result keeps the sign of x.
SoftExtended rint(SoftExtended x);
SoftExtended trunc(SoftExtended x);

bool isnan(SoftExtended x);

}  // namespace rv

// The limits of the format, as std::numeric_limits<long double> gives them for
// the x87.
template <>
class std::numeric_limits<rv::SoftExtended> {
public:
    static constexpr bool is_specialized = true;
    static constexpr bool is_signed = true;
    static constexpr bool is_integer = false;
    static constexpr bool is_exact = false;
    static constexpr bool has_infinity = true;
    static constexpr bool has_quiet_NaN = true;
    static constexpr bool has_signaling_NaN = true;
    static constexpr float_denorm_style has_denorm = denorm_present;
    static constexpr float_round_style round_style = round_to_nearest;
    static constexpr bool is_iec559 = true;
    static constexpr int radix = 2;
    static constexpr int digits = 64;
    static constexpr int min_exponent = -16381;
    static constexpr int max_exponent = 16384;

    static constexpr rv::SoftExtended min() { return {rv::EXTENDED_INTEGER_BIT, 1}; }
    static constexpr rv::SoftExtended max() { return {~uint64_t(0), 0x7FFE}; }
    static constexpr rv::SoftExtended lowest() { return {~uint64_t(0), 0xFFFE}; }
    static constexpr rv::SoftExtended epsilon() { return {rv::EXTENDED_INTEGER_BIT, 0x3FFF - 63}; }
    static constexpr rv::SoftExtended infinity() { return {rv::EXTENDED_INTEGER_BIT, 0x7FFF}; }
    static constexpr rv::SoftExtended quiet_NaN() { return {0xC000'0000'0000'0000, 0x7FFF}; }
    static constexpr rv::SoftExtended signaling_NaN() { return {0xA000'0000'0000'0000, 0x7FFF}; }
    static constexpr rv::SoftExtended denorm_min() { return {1, 0}; }
};
