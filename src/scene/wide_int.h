// wide_int.h - the double-width integer steps of the software working format
//
// Additions, subtractions and shifts by constants of 128-bit values compile
// to a few instructions everywhere. A 128 / 64 division and a shift by a
// variable count become library calls on a 32-bit target such as
// WebAssembly, and the library's division is the general 128 / 128 one; the
// 64 x 64 -> 128 product is four 64-bit multiplications there in any case.
// Those steps live here alone: on such a target they are made on 32-bit
// pieces and 64-bit halves, with the processor's 64-bit steps.
#pragma once

#include <bit>
#include <cstdint>

namespace rv {

using uint128 = unsigned __int128;

namespace wide {

constexpr uint64_t LOW_32 = 0xFFFF'FFFF;

// a * b from four 32 x 32 -> 64 products. The middle sum collects the
// carries of the low half: at most 3 * (2^32 - 1), it fits 64 bits.
constexpr uint128 multiply_by_pieces(uint64_t a, uint64_t b)
{
    const uint64_t a0 = a & LOW_32, a1 = a >> 32, b0 = b & LOW_32, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t middle = (p00 >> 32) + (p01 & LOW_32) + (p10 & LOW_32);
    const uint64_t lo = middle << 32 | (p00 & LOW_32);
    const uint64_t hi = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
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
#if defined(__wasm__)
    return wide::multiply_by_pieces(a, b);
#else
    return uint128(a) * b;
#endif
}

// n / d and its remainder, for n < d * 2^64 (the quotient fits 64 bits).
inline uint64_t divide_128_by_64(uint128 n, uint64_t d, uint64_t& remainder)
{
#if defined(__x86_64__)
    // One divide instruction; the library's general 128-bit division would
    // test for the cases the precondition already excludes.
    uint64_t q, r;
    __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(uint64_t(n)), "d"(uint64_t(n >> 64)), "rm"(d));
    remainder = r;
    return q;
#elif defined(__wasm__)
    return wide::divide_by_pieces(uint64_t(n >> 64), uint64_t(n), d, remainder);
#else
    const uint64_t q = uint64_t(n / d);
    remainder = uint64_t(n - uint128(q) * d);
    return q;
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
#if defined(__wasm__)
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
