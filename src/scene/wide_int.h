// wide_int.h - the double-width integer steps of the software working format
//
// Additions, subtractions and shifts by constants of 128-bit values compile
// to a few instructions everywhere. A 128 / 64 division and a shift by a
// variable count become library calls on a 32-bit target such as
// WebAssembly, and the library's division is the general 128 / 128 one; the
// 64 x 64 -> 128 product is four 64-bit multiplications there in any case.
// Those steps live here alone: on such a target they are made on 32-bit
// pieces and 64-bit halves, with the processor's 64-bit steps.
//
// A compiler without a 128-bit integer type (GCC on 32-bit ARM and x86) gets
// uint128, a pair of 64-bit halves with the operators the format uses, and the
// same steps on pieces.
#pragma once

#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>
#include <type_traits>

// A build may set it (-DROOMVIEW_WIDE_BY_PIECES=1) to take a 32-bit
// target's steps on a 64-bit host, so that their cost can be counted there.
#ifndef ROOMVIEW_WIDE_BY_PIECES
#if defined(__wasm__) || !defined(__SIZEOF_INT128__)
#define ROOMVIEW_WIDE_BY_PIECES 1
#else
#define ROOMVIEW_WIDE_BY_PIECES 0
#endif
#endif

namespace rv {

namespace wide {

constexpr uint64_t LOW_32 = 0xFFFF'FFFF;

// a * b from four 32 x 32 -> 64 products. The middle sum collects the
// carries of the low half: at most 3 * (2^32 - 1), it fits 64 bits.
constexpr void product_by_pieces(uint64_t a, uint64_t b, uint64_t& hi, uint64_t& lo)
{
    const uint64_t a0 = a & LOW_32, a1 = a >> 32, b0 = b & LOW_32, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t middle = (p00 >> 32) + (p01 & LOW_32) + (p10 & LOW_32);
    lo = middle << 32 | (p00 & LOW_32);
    hi = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
}

// 128-bit arithmetic on two 64-bit halves, modulo 2^128 as the built-in
// type's. Integers convert to it as to the built-in type (a negative one
// sign-extends); it converts back explicitly, keeping the low bits.
struct Halves128 {
    uint64_t lo = 0, hi = 0;

    constexpr Halves128() = default;
    template <std::integral T>
    constexpr Halves128(T v) : lo(uint64_t(v)), hi(0)
    {
        if constexpr (std::is_signed_v<T>) hi = v < 0 ? ~uint64_t(0) : 0;
    }
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    explicit constexpr operator T() const { return T(lo); }
    explicit constexpr operator bool() const { return (lo | hi) != 0; }

    friend constexpr bool operator==(Halves128 a, Halves128 b) = default;
    friend constexpr std::strong_ordering operator<=>(Halves128 a, Halves128 b)
    {
        return a.hi != b.hi ? a.hi <=> b.hi : a.lo <=> b.lo;
    }
    friend constexpr Halves128 operator|(Halves128 a, Halves128 b) { return halves(a.hi | b.hi, a.lo | b.lo); }
    friend constexpr Halves128 operator&(Halves128 a, Halves128 b) { return halves(a.hi & b.hi, a.lo & b.lo); }
    friend constexpr Halves128 operator^(Halves128 a, Halves128 b) { return halves(a.hi ^ b.hi, a.lo ^ b.lo); }
    friend constexpr Halves128 operator~(Halves128 a) { return halves(~a.hi, ~a.lo); }
    friend constexpr Halves128 operator+(Halves128 a, Halves128 b)
    {
        const uint64_t lo = a.lo + b.lo;
        return halves(a.hi + b.hi + (lo < a.lo ? 1 : 0), lo);
    }
    friend constexpr Halves128 operator-(Halves128 a, Halves128 b)
    {
        return halves(a.hi - b.hi - (a.lo < b.lo ? 1 : 0), a.lo - b.lo);
    }
    // The low 128 bits of the product: the full product of the low halves,
    // the cross products' low halves added to its high half.
    friend constexpr Halves128 operator*(Halves128 a, Halves128 b)
    {
        Halves128 p;
        product_by_pieces(a.lo, b.lo, p.hi, p.lo);
        p.hi += a.lo * b.hi + a.hi * b.lo;
        return p;
    }
    // Shift counts from 0 to 127, as for the built-in type.
    friend constexpr Halves128 operator<<(Halves128 a, int n)
    {
        if (n == 0) return a;
        if (n >= 64) return halves(a.lo << (n - 64), 0);
        return halves(a.hi << n | a.lo >> (64 - n), a.lo << n);
    }
    friend constexpr Halves128 operator>>(Halves128 a, int n)
    {
        if (n == 0) return a;
        if (n >= 64) return halves(0, a.hi >> (n - 64));
        return halves(a.hi >> n, a.lo >> n | a.hi << (64 - n));
    }
    friend constexpr Halves128 operator<<(Halves128 a, unsigned n) { return a << int(n); }
    friend constexpr Halves128 operator>>(Halves128 a, unsigned n) { return a >> int(n); }
    constexpr Halves128& operator+=(Halves128 b) { return *this = *this + b; }
    constexpr Halves128& operator-=(Halves128 b) { return *this = *this - b; }
    constexpr Halves128& operator|=(Halves128 b) { return *this = *this | b; }
    constexpr Halves128& operator&=(Halves128 b) { return *this = *this & b; }
    constexpr Halves128& operator<<=(int n) { return *this = *this << n; }
    constexpr Halves128& operator>>=(int n) { return *this = *this >> n; }

    static constexpr Halves128 halves(uint64_t hi, uint64_t lo)
    {
        Halves128 r;
        r.hi = hi;
        r.lo = lo;
        return r;
    }
};
}  // namespace wide

#if defined(__SIZEOF_INT128__)
using uint128 = unsigned __int128;
#else
using uint128 = wide::Halves128;
#endif

namespace wide {

// a * b as a 128-bit value, from the four 32-bit pieces' products.
constexpr uint128 multiply_by_pieces(uint64_t a, uint64_t b)
{
    uint64_t hi = 0, lo = 0;
    product_by_pieces(a, b, hi, lo);
    return uint128(hi) << 64 | lo;
}

// One 32-bit digit of the quotient: (high * 2^32 + next) / d for a
// normalised d (top bit set) and high < d, by the estimate from d's top
// digit, which is at most 2 too large. Gives the digit; high becomes the
// remainder.
constexpr uint64_t divide_digit(uint64_t& high, uint64_t next, uint64_t d)
{
    const uint64_t d1 = d >> 32, d0 = d & LOW_32;
    uint64_t q = high / d1;
    uint64_t r = high - q * d1;
    // q <= 2^32 + 1, so q * d0 fits 64 bits; r * 2^32 does while r < 2^32.
    while (q > LOW_32 || q * d0 > (r << 32 | next)) {
        --q;
        r += d1;
        if (r > LOW_32) break;
    }
    // Modulo 2^64: the true remainder is below d.
    high = (high << 32 | next) - q * d;
    return q;
}

// (hi * 2^64 + lo) / d and its remainder, for hi < d (the quotient fits 64
// bits), in two 32-bit digits on the divisor and dividend shifted so that
// the divisor's top bit is set.
constexpr uint64_t divide_by_pieces(uint64_t hi, uint64_t lo, uint64_t d, uint64_t& remainder)
{
    const int s = std::countl_zero(d);
    d <<= s;
    uint64_t high = s == 0 ? hi : hi << s | lo >> (64 - s);
    lo <<= s;
    const uint64_t q1 = divide_digit(high, lo >> 32, d);
    const uint64_t q0 = divide_digit(high, lo & LOW_32, d);
    remainder = high >> s;
    return q1 << 32 | q0;
}

}  // namespace wide


// The full product a * b.
inline uint128 multiply_64x64(uint64_t a, uint64_t b)
{
#if ROOMVIEW_WIDE_BY_PIECES
    return wide::multiply_by_pieces(a, b);
#else
    return uint128(a) * b;
#endif
}

// a * b for a b whose low 32 bits are zero (the significand of an integer
// below 2^32): on the pieces the two products of b's upper piece, the
// lower one's low half below the 64 bits of the result.
inline uint128 multiply_64x64_by_upper(uint64_t a, uint64_t b)
{
#if ROOMVIEW_WIDE_BY_PIECES
    const uint64_t b1 = b >> 32;
    const uint64_t p0 = (a & wide::LOW_32) * b1, p1 = (a >> 32) * b1;
    return uint128(p1 + (p0 >> 32)) << 64 | uint128(p0 << 32);
#else
    return multiply_64x64(a, b);
#endif
}

// n / d and its remainder, for n < d * 2^64 (the quotient fits 64 bits).
inline uint64_t divide_128_by_64(uint128 n, uint64_t d, uint64_t& remainder)
{
#if ROOMVIEW_WIDE_BY_PIECES
    return wide::divide_by_pieces(uint64_t(n >> 64), uint64_t(n), d, remainder);
#elif defined(__x86_64__)
    // One divide instruction; the library's general 128-bit division would
    // test for the cases the precondition already excludes.
    uint64_t q, r;
    __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(uint64_t(n)), "d"(uint64_t(n >> 64)), "rm"(d));
    remainder = r;
    return q;
#else
    const uint64_t q = uint64_t(n / d);
    remainder = uint64_t(n - uint128(q) * d);
    return q;
#endif
}

namespace wide {

// floor((2^128 - 1) / d) - 2^64 for a normalised d (top bit set): the
// reciprocal divide_by_reciprocal takes. (2^128 - 1) - 2^64 * d is
// ~d * 2^64 + (2^64 - 1), with ~d < d.
inline uint64_t reciprocal_of(uint64_t d)
{
    uint64_t remainder;
    return divide_128_by_64(uint128(~d) << 64 | uint128(~uint64_t(0)), d, remainder);
}

// (u1 * 2^64 + u0) / d and its remainder for a normalised d with its
// reciprocal v and u1 < d: the two-words-by-one division by a reciprocal
// made beforehand, one full product and one low product,
// the estimate one too large or right, or (rarely) one too small.
inline uint64_t divide_by_reciprocal(uint64_t u1, uint64_t u0, uint64_t d, uint64_t v,
                                     uint64_t& remainder)
{
    const uint128 p = multiply_64x64(v, u1);
    const uint64_t q0 = uint64_t(p) + u0;
    uint64_t q1 = uint64_t(p >> 64) + u1 + uint64_t(q0 < u0) + 1;
    uint64_t r = u0 - q1 * d;
    // Whether the estimate is one too large follows the data: by a mask.
    const uint64_t too_large = 0 - uint64_t(r > q0);
    q1 += too_large;
    r += too_large & d;
    if (r >= d) [[unlikely]] {
        ++q1;
        r -= d;
    }
    remainder = r;
    return q1;
}

}  // namespace wide

// A normalised divisor that many quotients share. On the pieces a 128 / 64
// division is two digits, each a hardware division and its corrections:
// there the divisor's reciprocal, made once, turns each quotient into
// products. Elsewhere one divide instruction (or the compiler's own) is as
// quick, and the reciprocal is not made.
struct SharedDivisor {
    uint64_t d, reciprocal;
};

inline SharedDivisor shared_divisor(uint64_t d)
{
#if ROOMVIEW_WIDE_BY_PIECES
    return SharedDivisor{d, wide::reciprocal_of(d)};
#else
    return SharedDivisor{d, 0};
#endif
}

// hi * 2^64 + lo over a shared divisor, for hi < d: divide_128_by_64's
// quotient and remainder.
inline uint64_t divide_by_shared(uint64_t hi, uint64_t lo, SharedDivisor d, uint64_t& remainder)
{
#if ROOMVIEW_WIDE_BY_PIECES
    return wide::divide_by_reciprocal(hi, lo, d.d, d.reciprocal, remainder);
#else
    return divide_128_by_64(uint128(hi) << 64 | uint128(lo), d.d, remainder);
#endif
}

inline int leading_zeros_128(uint128 x)
{
    const uint64_t hi = uint64_t(x >> 64);
    return hi != 0 ? std::countl_zero(hi) : 64 + std::countl_zero(uint64_t(x));
}

// x << n for n < 128. A shift by a variable count is a library call on a
// 32-bit target; there it is made on the 64-bit halves.
inline uint128 shift_left_128(uint128 x, int n)
{
#if ROOMVIEW_WIDE_BY_PIECES
    const uint64_t hi = uint64_t(x >> 64), lo = uint64_t(x);
    if (n >= 64) return uint128(lo << (n - 64)) << 64;
    if (n == 0) return x;
    return uint128(hi << n | lo >> (64 - n)) << 64 | uint128(lo << n);
#else
    return x << n;
#endif
}

// x << bit for bit 0 or 1, without a branch (which of the two follows the
// data where it is used). Made on the 64-bit halves everywhere: the compiler
// would treat a 128-bit shift as one by any count, and a library call on a
// 32-bit target.
inline uint128 shift_left_128_by_bit(uint128 x, int bit)
{
    const uint64_t hi = uint64_t(x >> 64), lo = uint64_t(x), b = uint64_t(bit);
    return uint128(hi << b | ((lo >> 63) & b)) << 64 | uint128(lo << b);
}

// x >> n with every bit shifted out folded into bit 0, so that a rounding
// made afterwards still sees whether anything was lost.
inline uint128 shift_right_sticky(uint128 x, uint32_t n)
{
    if (n == 0) return x;
    if (n >= 128) return x != 0;
    return (x >> n) | uint128((x << (128 - n)) != 0);
}

}  // namespace rv
