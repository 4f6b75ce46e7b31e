// wide_int.h - the double-width integer steps of the software working format
//
// Additions, subtractions and shifts of 128-bit values compile to a few
// instructions everywhere; a 64 x 64 -> 128 multiplication and a 128 / 64
// division become library calls where the processor has no such instruction
// (32-bit targets such as WebAssembly). Those two live here alone, so that
// such a target can have them on 64-bit halves instead.
#pragma once

#include <bit>
#include <cstdint>

namespace rv {

using uint128 = unsigned __int128;

// The full product a * b.
inline uint128 multiply_64x64(uint64_t a, uint64_t b)
{
    return uint128(a) * b;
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

// x >> n with every bit shifted out folded into bit 0, so that a rounding
// made afterwards still sees whether anything was lost.
inline uint128 shift_right_sticky(uint128 x, uint32_t n)
{
    if (n == 0) return x;
    if (n >= 128) return x != 0;
    return (x >> n) | uint128((x << (128 - n)) != 0);
}

}  // namespace rv
