// soft_extended.cpp - the 80-bit working format's operations on integers
#include "scene/soft_extended.h"

#include <climits>

namespace rv {

namespace soft {

namespace {

constexpr SoftExtended DEFAULT_NAN{DEFAULT_NAN_SIGNIFICAND, DEFAULT_NAN_SIGN_EXPONENT};
constexpr uint64_t QUIET_BIT = uint64_t(1) << 62;

enum class Kind : uint8_t { ZERO, FINITE, INFINITE, NOT_A_NUMBER, REFUSED };

// An operand taken apart: finite values normalised (top bit of the
// significand set, the exponent then possibly below 1).
struct Unpacked {
    Kind kind;
    uint16_t sign;
    int32_t exponent;
    uint64_t significand;
};

Unpacked unpack(SoftExtended x)
{
    const uint16_t sign = x.sign_exponent & EXTENDED_SIGN;
    const int32_t e = x.sign_exponent & EXTENDED_EXPONENT_MASK;
    const uint64_t m = x.significand;
    const bool integer_bit = (m & EXTENDED_INTEGER_BIT) != 0;
    if (e == 0) {
        if (m == 0) return {Kind::ZERO, sign, 0, 0};
        // Denormals and pseudo-denormals both scale by 2^(1 - bias).
        const int shift = std::countl_zero(m);
        return {Kind::FINITE, sign, 1 - shift, m << shift};
    }
    if (!integer_bit) return {Kind::REFUSED, sign, e, m};
    if (e == EXTENDED_EXPONENT_MASK) {
        if (m == EXTENDED_INTEGER_BIT) return {Kind::INFINITE, sign, e, m};
        return {Kind::NOT_A_NUMBER, sign, e, m};
    }
    return {Kind::FINITE, sign, e, m};
}

SoftExtended quieted(SoftExtended x)
{
    return SoftExtended{x.significand | QUIET_BIT, x.sign_exponent};
}

SoftExtended infinity(uint16_t sign)
{
    return SoftExtended{EXTENDED_INTEGER_BIT, uint16_t(sign | EXTENDED_EXPONENT_MASK)};
}

// The result of an operation with a not-a-number or a refused operand: a
// refused encoding is an invalid operation; of two not-a-numbers the one with
// a quiet one goes on before a signalling one, else the one with the larger
// significand (on a tie, the positive one), quieted.
bool propagate(const Unpacked& ua, SoftExtended a, const Unpacked& ub, SoftExtended b,
               SoftExtended& out)
{
    if (ua.kind == Kind::REFUSED || ub.kind == Kind::REFUSED) {
        out = DEFAULT_NAN;
        return true;
    }
    const bool nan_a = ua.kind == Kind::NOT_A_NUMBER, nan_b = ub.kind == Kind::NOT_A_NUMBER;
    if (!nan_a && !nan_b) return false;
    if (nan_a && nan_b) {
        // A quiet one before a signalling one, else the larger significand.
        const bool quiet_a = a.significand & QUIET_BIT, quiet_b = b.significand & QUIET_BIT;
        const bool take_a = quiet_a != quiet_b ? quiet_a
                            : a.significand != b.significand
                                ? a.significand > b.significand
                                : !(a.sign_exponent & EXTENDED_SIGN);
        out = quieted(take_a ? a : b);
    } else {
        out = quieted(nan_a ? a : b);
    }
    return true;
}

}  // namespace

SoftExtended round_extreme(uint16_t sign, int32_t exponent, uint128 m)
{
    if (exponent >= int32_t(EXTENDED_EXPONENT_MASK)) return infinity(sign);
    // Below the normal range: denormalised first, then rounded once, as the
    // x87 does with underflow masked. A carry into the integer bit makes the
    // smallest normal number, whose exponent field is 1.
    const uint128 shifted = shift_right_sticky(m, uint32_t(1 - exponent));
    uint64_t significand = uint64_t(shifted >> 64);
    const uint64_t rest = uint64_t(shifted);
    significand += uint64_t(rest > HALF) | (uint64_t(rest == HALF) & significand);
    return SoftExtended{significand, uint16_t(sign | (significand >> 63))};
}

SoftExtended add_special(SoftExtended a, SoftExtended b, uint16_t flip_b)
{
    const Unpacked ua = unpack(a), ub = unpack(b);
    SoftExtended out;
    if (propagate(ua, a, ub, b, out)) return out;
    const uint16_t sb = ub.sign ^ flip_b;
    if (ua.kind == Kind::INFINITE || ub.kind == Kind::INFINITE) {
        if (ua.kind == Kind::INFINITE && ub.kind == Kind::INFINITE && ua.sign != sb)
            return DEFAULT_NAN;
        return infinity(ua.kind == Kind::INFINITE ? ua.sign : sb);
    }
    if (ua.kind == Kind::ZERO && ub.kind == Kind::ZERO)
        return SoftExtended{0, uint16_t(ua.sign & sb)};  // -0 only from -0 + -0
    // A finite operand alone comes back rounded to the format, which writes a
    // pseudo-denormal as the normal number it is.
    if (ua.kind == Kind::ZERO)
        return round_to_format(sb, ub.exponent, uint128(ub.significand) << 64);
    if (ub.kind == Kind::ZERO)
        return round_to_format(ua.sign, ua.exponent, uint128(ua.significand) << 64);
    return add_finite(ua.sign, ua.exponent, ua.significand, sb, ub.exponent, ub.significand);
}

SoftExtended multiply_special(SoftExtended a, SoftExtended b)
{
    const Unpacked ua = unpack(a), ub = unpack(b);
    SoftExtended out;
    if (propagate(ua, a, ub, b, out)) return out;
    const uint16_t sign = ua.sign ^ ub.sign;
    if (ua.kind == Kind::INFINITE || ub.kind == Kind::INFINITE) {
        if (ua.kind == Kind::ZERO || ub.kind == Kind::ZERO) return DEFAULT_NAN;
        return infinity(sign);
    }
    if (ua.kind == Kind::ZERO || ub.kind == Kind::ZERO) return SoftExtended{0, sign};
    return multiply_finite(sign, ua.exponent, ua.significand, ub.exponent, ub.significand);
}

SoftExtended divide_special(SoftExtended a, SoftExtended b)
{
    const Unpacked ua = unpack(a), ub = unpack(b);
    SoftExtended out;
    if (propagate(ua, a, ub, b, out)) return out;
    const uint16_t sign = ua.sign ^ ub.sign;
    if (ua.kind == Kind::INFINITE) return ub.kind == Kind::INFINITE ? DEFAULT_NAN : infinity(sign);
    if (ub.kind == Kind::INFINITE) return SoftExtended{0, sign};
    if (ub.kind == Kind::ZERO) return ua.kind == Kind::ZERO ? DEFAULT_NAN : infinity(sign);
    if (ua.kind == Kind::ZERO) return SoftExtended{0, sign};
    return divide_finite(sign, ua.exponent, ua.significand, ub.exponent, ub.significand);
}

Order compare_special(SoftExtended a, SoftExtended b)
{
    const Unpacked ua = unpack(a), ub = unpack(b);
    auto unordered = [](Kind k) { return k == Kind::NOT_A_NUMBER || k == Kind::REFUSED; };
    if (unordered(ua.kind) || unordered(ub.kind)) return Order::UNORDERED;
    // -1, 0 or 1 for the sign; then the magnitude as (class, exponent,
    // significand), zero below every finite value below the infinity.
    auto key_less = [](const Unpacked& x, const Unpacked& y) {
        if (x.kind != y.kind) return x.kind < y.kind;
        if (x.kind != Kind::FINITE) return false;
        return x.exponent < y.exponent ||
               (x.exponent == y.exponent && x.significand < y.significand);
    };
    const bool zero_a = ua.kind == Kind::ZERO, zero_b = ub.kind == Kind::ZERO;
    if (zero_a && zero_b) return Order::EQUAL;
    const bool negative_a = ua.sign && !zero_a, negative_b = ub.sign && !zero_b;
    if (negative_a != negative_b) return negative_a ? Order::LESS : Order::GREATER;
    const bool a_smaller = key_less(ua, ub), b_smaller = key_less(ub, ua);
    if (!a_smaller && !b_smaller) return Order::EQUAL;
    return a_smaller != negative_a ? Order::LESS : Order::GREATER;
}

SoftExtended square_root_finite(int32_t e, uint64_t m)
{
    // x = m / 2^63 * 2^u. With u even the root of m * 2^63 is the root's
    // significand, with u odd that of m * 2^64; the exponent halves.
    const int32_t u = e - EXTENDED_BIAS;
    const int32_t odd = u & 1;
    const uint128 n = uint128(m) << (63 + odd);
    // Digit by digit, two bits of n for each bit of the root.
    uint64_t root = 0;
    uint128 remainder = 0;
    for (int i = 63; i >= 0; --i) {
        remainder = remainder << 2 | ((n >> (2 * i)) & 3);
        const uint128 trial = uint128(root) << 2 | 1;
        root <<= 1;
        if (remainder >= trial) {
            remainder -= trial;
            root |= 1;
        }
    }
    // The exact root lies in [root, root + 1); it is above root + 1/2 when
    // n - root^2 > root (a root is never exactly halfway).
    const uint64_t rest = fraction_code(remainder != 0, remainder > root, false);
    return round_to_format(0, (u - odd) / 2 + EXTENDED_BIAS, uint128(root) << 64 | rest);
}

}  // namespace soft

using soft::Kind;
using soft::unpack;
using soft::Unpacked;

SoftExtended sqrt(SoftExtended x)
{
    const Unpacked u = unpack(x);
    switch (u.kind) {
    case Kind::NOT_A_NUMBER: return soft::quieted(x);
    case Kind::REFUSED: return soft::DEFAULT_NAN;
    case Kind::ZERO: return x;  // the root of -0 is -0
    default: break;
    }
    if (u.sign) return soft::DEFAULT_NAN;
    if (u.kind == Kind::INFINITE) return x;
    return soft::square_root_finite(u.exponent, u.significand);
}

namespace {

// The integral value of x's magnitude m / 2^63 * 2^(e - bias), rounded by
// round(integer part, the rest, half), as sign and exponent word of x.
template <typename Round>
SoftExtended to_integral(SoftExtended x, Round round)
{
    const Unpacked u = unpack(x);
    if (u.kind == Kind::NOT_A_NUMBER) return soft::quieted(x);
    if (u.kind == Kind::REFUSED) return soft::DEFAULT_NAN;
    if (u.kind != Kind::FINITE) return x;
    const int32_t unbiased = u.exponent - EXTENDED_BIAS;
    if (unbiased >= 63) return x;  // no fraction bits
    uint64_t whole;
    if (unbiased < 0) {
        // Below 1: the rest is the whole value, compared with a half below.
        const bool above_half = unbiased == -1 && u.significand > soft::HALF;
        const bool half = unbiased == -1 && u.significand == soft::HALF;
        whole = round(0, true, above_half, half);
    } else {
        const int fraction_bits = 63 - unbiased;
        const uint64_t rest = u.significand & ((uint64_t(1) << fraction_bits) - 1);
        const uint64_t half = uint64_t(1) << (fraction_bits - 1);
        whole = round(u.significand >> fraction_bits, rest != 0, rest > half, rest == half);
    }
    return soft_of_magnitude(u.sign != 0, whole);
}

}  // namespace

SoftExtended rint(SoftExtended x)
{
    return to_integral(x, [](uint64_t whole, bool, bool above_half, bool half) {
        return whole + uint64_t(above_half || (half && (whole & 1)));
    });
}

SoftExtended trunc(SoftExtended x)
{
    return to_integral(x, [](uint64_t whole, bool, bool, bool) { return whole; });
}

bool isnan(SoftExtended x)
{
    const Kind k = unpack(x).kind;
    return k == Kind::NOT_A_NUMBER || k == Kind::REFUSED;
}

double SoftExtended::to_double_rare() const
{
    const Unpacked u = unpack(*this);
    const uint64_t sign = uint64_t(u.sign) << 48;
    switch (u.kind) {
    case Kind::ZERO: return std::bit_cast<double>(sign);
    case Kind::INFINITE: return std::bit_cast<double>(sign | uint64_t(0x7FF) << 52);
    case Kind::NOT_A_NUMBER:
        // Quieted, the payload's top 52 bits kept.
        return std::bit_cast<double>(sign | uint64_t(0x7FF) << 52 |
                                     ((u.significand | soft::QUIET_BIT) >> 11 &
                                      ((uint64_t(1) << 52) - 1)));
    case Kind::REFUSED: return std::bit_cast<double>(uint64_t(0xFFF8) << 48);
    case Kind::FINITE: break;
    }
    int32_t e = u.exponent - EXTENDED_BIAS + 1023;  // the double's biased exponent
    // A double below its normal range keeps fewer bits: 11 dropped for a
    // normal one, 11 + (1 - e) for a denormal.
    const uint32_t dropped = e >= 1 ? 11 : 11 + uint32_t(1 - e);
    uint64_t kept;
    bool above_half, half;
    if (dropped >= 64) {
        kept = 0;
        above_half = dropped == 64 && u.significand > soft::HALF;
        half = dropped == 64 && u.significand == soft::HALF;
    } else {
        kept = u.significand >> dropped;
        const uint64_t rest = u.significand & ((uint64_t(1) << dropped) - 1);
        const uint64_t halfway = uint64_t(1) << (dropped - 1);
        above_half = rest > halfway;
        half = rest == halfway;
    }
    kept += uint64_t(above_half || (half && (kept & 1)));
    if (e >= 1) {
        if (kept >> 53) {  // the rounding carried into the next binade
            kept >>= 1;
            ++e;
        }
        if (e >= 0x7FF) return std::bit_cast<double>(sign | uint64_t(0x7FF) << 52);
        return std::bit_cast<double>(sign | uint64_t(e) << 52 | (kept & ((uint64_t(1) << 52) - 1)));
    }
    // Denormal: a carry into bit 52 reads as the smallest normal number.
    return std::bit_cast<double>(sign | kept);
}

namespace {

// The integer part of x when its magnitude is below 2^limit_bits, or the
// x87's integer indefinite.
int64_t integer_part(SoftExtended x, int limit_bits, int64_t indefinite)
{
    const Unpacked u = unpack(x);
    if (u.kind == Kind::ZERO) return 0;
    if (u.kind != Kind::FINITE) return indefinite;
    const int32_t unbiased = u.exponent - EXTENDED_BIAS;
    if (unbiased < 0) return 0;
    // -2^limit_bits, the one value in range at that exponent, is the
    // indefinite itself.
    if (unbiased >= limit_bits) return indefinite;
    const uint64_t magnitude = u.significand >> (63 - unbiased);
    return u.sign ? int64_t(0 - magnitude) : int64_t(magnitude);
}

}  // namespace

SoftExtended::operator int32_t() const
{
    return int32_t(integer_part(*this, 31, INT32_MIN));
}

SoftExtended::operator int64_t() const
{
    return integer_part(*this, 63, INT64_MIN);
}

}  // namespace rv
