// real48_fast.h - the store rule and the widening without a trip through the
// 10-byte image, for the hot loops of the rasteriser
//
// Every Real48 value is exact in a double (40-bit significand, exponents
// -128..126 well inside the double's range), so a narrowed value is carried as
// a double, or as the double's bits, instead of as six bytes.
//
// Narrowing a working value x is done in two steps:
//
// 1. split40 (x87 arithmetic, 64-bit precision, round to nearest even):
//      p = x * (2^24 + 1);  q = x - p;  hi = p + q;  lo = x - hi.
//    This is Veltkamp's splitting for a 64-bit significand and s = 24: hi is
//    a nearest 40-bit value to x (at a tie it may be either neighbour), and
//    x - hi is exact (it fits in 24 bits), so lo is the exact remainder. Both
//    hi (40 bits) and lo (at most 24 bits) convert to double exactly whenever
//    x lies in the range a Real48 can hold.
//
// 2. finish_narrowing (integer operations on the doubles' bits): the store
//    rule rounds ties away from zero, so when x lay exactly halfway between
//    two 40-bit values and hi is the one nearer zero, hi is moved one unit of
//    its 40th bit outward. That case is exactly lo == +-2^(E-40) with the sign
//    of hi, where 2^E <= |hi| < 2^(E+1): half the spacing of the 40-bit values
//    above |hi|. Any other lo is below half a spacing (hi is then the unique
//    nearest value) or points toward zero (hi is then already the value away
//    from zero). A result of magnitude 2^127 or more, not a number, or below
//    2^-127 but not zero is not finished here: the caller hands those to the
//    exact store rule, which also raises its error.
//
// The store rule looks only at the first dropped bit, which makes it rounding
// to nearest with ties away; the two steps give that rounding, on the same
// already-rounded working value, so the result is the store rule's.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "pc/little_endian.h"
#include "scene/real48.h"

// The plain integer loops over a row are built three times on x86-64, for
// AVX-512 (x86-64-v4: unsigned 64-bit compares and masks, which AVX2 lacks),
// for AVX2 and without, the processor's choosing when the program loads;
// elsewhere (ARM64, WebAssembly, and Windows, whose program loader has no such
// choice) there is one build, and so is there under the thread sanitizer,
// whose checks the loader's choosing would run before it is ready.
#if defined(__x86_64__) && !defined(_WIN32) && !defined(__SANITIZE_THREAD__)
#define ROOMVIEW_CLONES_FOR_WIDER_VECTORS \
    __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define ROOMVIEW_CLONES_FOR_WIDER_VECTORS
#endif

namespace rv {

constexpr extended SPLIT_FACTOR = 16777217.0;  // 2^24 + 1, exact

constexpr uint64_t DOUBLE_SIGN = uint64_t(1) << 63;
constexpr uint64_t DOUBLE_SIGN_EXPONENT = 0xFFF0'0000'0000'0000;
constexpr int DOUBLE_FRACTION_BITS = 52;
// The last bit of a 40-bit significand, and the first one dropped, in a double.
constexpr uint64_t DOUBLE_BIT_40 = uint64_t(1) << 13;
constexpr uint64_t DOUBLE_BIT_41 = uint64_t(1) << 12;
// Biased double exponents of 2^-127 and 2^127.
constexpr uint64_t DOUBLE_EXPONENT_LOW = 1023 - 127;
constexpr uint64_t DOUBLE_EXPONENT_HIGH = 1023 + 127;
constexpr uint64_t FRACTION_39 = (uint64_t(1) << 39) - 1;
// A Real48 exponent byte is the double's biased exponent less this.
constexpr uint64_t REAL48_FROM_DOUBLE_BIAS = 1023 - 129;

struct Split40 {
    double hi;  // a nearest 40-bit value
    double lo;  // the exact remainder
};

inline Split40 split40(extended x)
{
    const extended p = x * SPLIT_FACTOR;
    const extended q = x - p;
    const extended hi = p + q;
    return Split40{double(hi), double(x - hi)};
}

// Zero, or 2^-127 <= |value| < 2^127: the values finished without the exact
// store.
inline bool ordinary_real48_bits(uint64_t bits)
{
    const uint64_t magnitude = bits & ~DOUBLE_SIGN;
    const uint64_t exponent = magnitude >> DOUBLE_FRACTION_BITS;
    return (magnitude == 0) |
           (exponent - DOUBLE_EXPONENT_LOW < DOUBLE_EXPONENT_HIGH - DOUBLE_EXPONENT_LOW);
}

// The bits of the double holding the narrowed value (zero as +0). False when
// the value must go through the exact store instead.
inline bool finish_narrowing(Split40 split, uint64_t& bits)
{
    uint64_t h = std::bit_cast<uint64_t>(split.hi);
    const uint64_t l = std::bit_cast<uint64_t>(split.lo);
    // 2^(E-40) with the sign of hi; never matched when hi is zero or below the
    // ordinary range.
    const uint64_t half_spacing_outward =
        (h & DOUBLE_SIGN_EXPONENT) - (uint64_t(40) << DOUBLE_FRACTION_BITS);
    // Selections as masks, so that loops over arrays of these stay straight.
    h += uint64_t(l == half_spacing_outward) * DOUBLE_BIT_40;
    bits = h & (0 - uint64_t((h & ~DOUBLE_SIGN) != 0));
    return ordinary_real48_bits(h);
}

// The store rule applied to a value that a double holds exactly (for
// instance the product of a Real48 and a small integer): the first dropped
// bit rounds the 40-bit magnitude away from zero, a carry running into the
// exponent. False as for finish_narrowing.
inline bool narrow_exact_double(double v, uint64_t& bits)
{
    uint64_t b = std::bit_cast<uint64_t>(v);
    b = (b + DOUBLE_BIT_41) & ~(DOUBLE_BIT_40 - 1);
    bits = b & (0 - uint64_t((b & ~DOUBLE_SIGN) != 0));
    return ordinary_real48_bits(b);
}

// Narrowing through a double, for a working value x that is zero, not
// finite, or of magnitude 2^-960 or more:
//
// 1. round53 (x87): d = x stored to a double, rounded to 53 bits to nearest
//    even, and rest = x - d, exact (it fits in the 11 bits of x below d's
//    last) and exact in a double too.
//
// 2. finish_rounded_narrowing (integer operations on the doubles' bits):
//    rounding is monotonic and every midpoint M of two neighbouring 40-bit
//    values has a 53-bit form, so d never lies across such a midpoint from
//    x; it may land on M itself, its 13 bits below the 40th then reading one
//    and zeros. Every d not on a midpoint lies on the same side of each as x,
//    so rounding d by its first dropped bit, away from zero, gives the store
//    rule's result for x. On a midpoint, rest tells the side: zero (x is the
//    midpoint) or of d's sign, away from zero as the store rule goes; of the
//    other sign, x is nearer zero, its first dropped bit clear, and d is cut
//    to 40 bits. False as for finish_narrowing.
struct Round53 {
    double d;
    double rest;
};

#if ROOMVIEW_SOFT_WORKING_FORMAT
// On the software format the fields are at hand: d is x cut to 53 bits
// toward zero, which keeps every bit the store rule reads (the top 40 and the
// first dropped one) and never lands on a midpoint unless x's first dropped
// bit is set, and rest is 0. The finish then rounds d by that bit, away from
// zero: the store rule's result, for every x (zero, tiny, huge, not a number
// included, which land in a double the finish refuses or as zero, as the
// store rule makes them).
inline Round53 round53(extended x)
{
    return Round53{truncated_double(x), 0.0};
}
#else
inline Round53 round53(extended x)
{
    const double d = double(x);
    return Round53{d, double(x - extended(d))};
}
#endif

// d's 13 bits below the 40th read one and zeros: d is a midpoint.
inline bool on_midpoint(uint64_t d_bits)
{
    return (d_bits & (DOUBLE_BIT_40 - 1)) == DOUBLE_BIT_41;
}

inline bool finish_rounded_narrowing(Round53 r, uint64_t& bits)
{
    const uint64_t b = std::bit_cast<uint64_t>(r.d);
    const uint64_t rest = std::bit_cast<uint64_t>(r.rest);
    const bool nearer_zero =
        on_midpoint(b) & ((rest & ~DOUBLE_SIGN) != 0) & (((rest ^ b) >> 63) != 0);
    const uint64_t rounded = (b + uint64_t(!nearer_zero) * DOUBLE_BIT_41) & ~(DOUBLE_BIT_40 - 1);
    bits = rounded & (0 - uint64_t((rounded & ~DOUBLE_SIGN) != 0));
    return ordinary_real48_bits(rounded);
}

// finish_rounded_narrowing over arrays of d alone, for values whose rest is
// not at hand: the finish reads rest only where d is a midpoint (about one
// value in 2^13), so everywhere else bits[i] is finished from d[i], and
// unusual[i] set to 1 where the value must go through the exact store (left
// as it was elsewhere). True when some d[i] is a midpoint: the caller then
// finishes those from round53 of their values (their marks are left as they
// were, their bits are d's rounded away from zero). The arrays do not
// overlap.
bool finish_narrowings_off_midpoints(const double* d, uint64_t* bits, uint64_t* unusual, int n);

#if !ROOMVIEW_SOFT_WORKING_FORMAT
// The narrowing of n working values whose doubles d[i] (the values stored
// to a double) the x87 has made: bits[i] and the marks (1 where the exact
// store must judge, left as they were elsewhere) as finish_rounded_narrowing
// gives them from round53 of each value. value(i) gives
// value i again, by the same operations on the same operands, for the few
// whose d is a midpoint, whose remainder is formed from it.
template <typename Value>
void finish_narrowings(const double* d, uint64_t* bits, uint64_t* unusual, int n, Value value)
{
    if (!finish_narrowings_off_midpoints(d, bits, unusual, n)) [[likely]]
        return;
    for (int i = 0; i < n; ++i) {
        if (!on_midpoint(std::bit_cast<uint64_t>(d[i]))) continue;
        unusual[i] |= finish_rounded_narrowing(round53(value(i)), bits[i]) ? 0 : 1;
    }
}
#endif

inline double double_of_bits(uint64_t bits)
{
    return std::bit_cast<double>(bits);
}

// A Real48's six bytes as the low 48 bits of an integer, byte 0 lowest.
inline uint64_t packed_of_real48(Real48 v)
{
    uint64_t r = 0;
    std::memcpy(&r, v.b, sizeof v.b);
    return little_endian(r);
}

inline Real48 real48_of_packed(uint64_t r)
{
    r = little_endian(r);
    Real48 out;
    std::memcpy(out.b, &r, sizeof out.b);
    return out;
}

// The packed bytes of an ordinary value given as double bits.
inline uint64_t packed_of_bits(uint64_t bits)
{
    const uint64_t magnitude = bits & ~DOUBLE_SIGN;
    const uint64_t packed = ((magnitude >> DOUBLE_FRACTION_BITS) - REAL48_FROM_DOUBLE_BIAS) |
                            ((magnitude >> 13) & FRACTION_39) << 8 | (bits >> 63) << 47;
    return magnitude == 0 ? 0 : packed;
}

inline Real48 real48_of_bits(uint64_t bits)
{
    return real48_of_packed(packed_of_bits(bits));
}

// real48_to_extended, as a double: exact.
inline double double_of_packed(uint64_t r)
{
    const uint64_t bits = ((r & 0xFF) + REAL48_FROM_DOUBLE_BIAS) << DOUBLE_FRACTION_BITS |
                          ((r >> 8) & FRACTION_39) << 13 | (r >> 47 & 1) << 63;
    return std::bit_cast<double>((r & 0xFF) == 0 ? 0 : bits);
}

}  // namespace rv
