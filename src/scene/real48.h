// real48.h - the 6-byte real and the 80-bit working format
//
// Every real the viewer keeps is a Real48: six bytes, byte 0 at the lowest
// address.
//
//   byte 0      exponent e, bias 129; e = 0 means the value is zero
//   bytes 1..5  39-bit fraction, least significant byte first (byte 5 bits 6-0
//               are fraction bits 38-32); the leading 1 is implied
//   byte 5 b7   sign, 1 = negative
//
//   value = (-1)^s * (1 + f / 2^39) * 2^(e - 129)
//
// There is no negative zero, infinity, NaN or denormal. No arithmetic is done
// in Real48: a value is widened exactly to the x87 80-bit extended format
// (extended, working_format.h), every operation runs there with a 64-bit
// significand and ties-to-even, and the result is narrowed back when stored.
// The narrowing keeps the top 40 bits of the 64-bit significand and adds one
// when the first dropped bit is set (ties away from zero, the other 23 dropped
// bits unseen), so a stored result is two roundings in turn, never one.
//
// An arithmetic failure ends the run through report_runtime_error, which
// throws RuntimeError; the program's entry turns it into the error line and
// the exit code.
#pragma once

#include <bit>
#include <cstdint>
#include <source_location>

#include "scene/working_format.h"

namespace rv {

struct Real48 {
    uint8_t b[6];
};
static_assert(sizeof(Real48) == 6);

inline bool operator==(const Real48& a, const Real48& b)
{
    for (int i = 0; i < 6; ++i)
        if (a.b[i] != b.b[i]) return false;
    return true;
}

// Run-time error codes.
constexpr int RTE_DIVISION_BY_ZERO = 200;
constexpr int RTE_HEAP_OVERFLOW = 203;
constexpr int RTE_FLOAT_OVERFLOW = 205;
constexpr int RTE_INVALID_OPERATION = 207;

// The fatal stop in flight: code, and the place that asked for the failing
// operation as two 16-bit groups.
struct RuntimeError {
    int code;
    uint16_t segment;
    uint16_t offset;
};

[[noreturn]] void report_runtime_error(
    int code, std::source_location where = std::source_location::current());

// The segment half of a stop's place: a hash of the source file's name within
// the tree (from its src/ folder on).
uint16_t error_segment(const char* file_name);

// "Runtime error 200 at 1A2B:3C4D." followed by CR LF.
void format_runtime_error(const RuntimeError& e, char out[40]);

// Inline: the geometry widens every coordinate and coefficient it reads.
inline extended real48_to_extended(Real48 r)
{
    if (r.b[0] == 0) return 0.0;
    // Every Real48 is exact in a double (40-bit significand, exponent within
    // range), and the double widens exactly.
    const uint64_t fraction = uint64_t(r.b[1]) | uint64_t(r.b[2]) << 8 | uint64_t(r.b[3]) << 16 |
                              uint64_t(r.b[4]) << 24 | uint64_t(r.b[5] & 0x7F) << 32;
    const uint64_t bits = uint64_t(r.b[5] >> 7) << 63 | uint64_t(r.b[0] - 129 + 1023) << 52 |
                          fraction << 13;
    return std::bit_cast<double>(bits);
}
Real48 extended_to_real48(extended x);
Real48 int32_to_real48(int32_t n);
int32_t round_to_int32(extended x);
int32_t trunc_to_int32(extended x);

// Short spellings for the arithmetic sequences: widen and narrow.
inline extended W(Real48 r) { return real48_to_extended(r); }
inline Real48 N(extended x) { return extended_to_real48(x); }

// The store rule for a value that may not fit: false, and r untouched, where
// extended_to_real48 would stop with an overflow (infinities and
// not-a-numbers included).
[[nodiscard]] bool narrow_if_in_range(extended x, Real48& r);

// Every division and square root goes through these, so that a zero divisor or
// a negative root ends the run with the code the coprocessor would raise.
[[noreturn]] void fail_division(extended num, std::source_location where);
inline extended fdiv(extended num, extended den,
                     std::source_location where = std::source_location::current())
{
    if (den == 0) [[unlikely]] fail_division(num, where);
    return num / den;
}
extended fsqrt(extended x, std::source_location where = std::source_location::current());

// Sets the x87 control word to 64-bit precision, round to nearest, all
// exceptions masked (the checked helpers above do the trapping), and verifies
// that it took.  Returns false when the hardware refuses. The software format
// needs no setting: always true there.
bool set_working_precision();
bool working_precision_is_set();

}  // namespace rv
