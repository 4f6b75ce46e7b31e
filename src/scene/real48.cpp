// real48.cpp - the 6-byte format's store rule, its conversions, the working
// precision and the run-time error line
#include "scene/real48.h"

#include <cstdio>
#include <cstring>
#if !ROOMVIEW_SOFT_WORKING_FORMAT
#endif

namespace rv {

namespace {

// Names the failing place by its source file and line: a fixed label per call
// site, which is all the error line promises.
RuntimeError make_error(int code, const std::source_location& where)
{
    return RuntimeError{code, error_segment(where.file_name()), uint16_t(where.line())};
}

}  // namespace

uint16_t error_segment(const char* file_name)
{
    // Only the name from the tree's src/ folder on counts, so the label does not
    // depend on where the tree was checked out.
    const char* name = file_name;
    for (const char* p = file_name; *p; ++p)
        if (p[0] == '/' && p[1] == 's' && p[2] == 'r' && p[3] == 'c' && p[4] == '/') name = p + 1;
    uint32_t h = 2166136261u;
    for (const char* p = name; *p; ++p) h = (h ^ uint8_t(*p)) * 16777619u;
    return uint16_t(h ^ (h >> 16));
}

[[noreturn]] void report_runtime_error(int code, std::source_location where)
{
    throw make_error(code, where);
}

void format_runtime_error(const RuntimeError& e, char out[40])
{
    std::snprintf(out, 40, "Runtime error %03d at %04X:%04X.\r\n", e.code % 1000,
                  unsigned(e.segment), unsigned(e.offset));
}

Real48 extended_to_real48(extended x)
{
    ExtendedBits xb = to_ext_bits(x);
    int e = int(xb.sign_exponent & 0x7FFF) - 16254;
    Real48 r{};
    // Below 2^-128 (zero and negative zero too) is zero, tested before rounding.
    if (e <= 0) return r;
    if (e >= 256) report_runtime_error(RTE_FLOAT_OVERFLOW);
    uint64_t k = xb.significand >> 24;
    // Ties away from zero: only the first dropped bit is looked at.
    if (xb.significand & (uint64_t(1) << 23)) ++k;
    if (k >> 40) {
        k = uint64_t(1) << 39;
        if (++e == 256) report_runtime_error(RTE_FLOAT_OVERFLOW);
    }
    uint64_t fraction = k - (uint64_t(1) << 39);
    r.b[0] = uint8_t(e);
    for (int i = 1; i <= 5; ++i) r.b[i] = uint8_t(fraction >> (8 * (i - 1)));
    r.b[5] = uint8_t((r.b[5] & 0x7F) | ((xb.sign_exponent >> 8) & 0x80));
    return r;
}

Real48 int32_to_real48(int32_t n)
{
    return extended_to_real48(extended(n));  // 32 bits fit the 40-bit significand
}

int32_t round_to_int32(extended x)
{
    // The working environment rounds to nearest, ties to even.
    extended r = round_integral(x);
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        report_runtime_error(RTE_INVALID_OPERATION);
    return int32_t(r);
}

int32_t trunc_to_int32(extended x)
{
    extended r = truncate_integral(x);
    // Out of range gives the coprocessor's integer indefinite, without error.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
    return int32_t(r);
}

[[noreturn]] void fail_division(extended num, std::source_location where)
{
    // 0/0 is an invalid operation; anything else over zero a zero divide.
    report_runtime_error(num == 0 || is_nan(num) ? RTE_INVALID_OPERATION
                                                     : RTE_DIVISION_BY_ZERO,
                         where);
}

extended fsqrt(extended x, std::source_location where)
{
    if (x < 0 || is_nan(x)) report_runtime_error(RTE_INVALID_OPERATION, where);
    return square_root(x);
}

#if ROOMVIEW_SOFT_WORKING_FORMAT

// The software format always computes with 64 bits and rounds to nearest.
bool working_precision_is_set()
{
    return true;
}

bool set_working_precision()
{
    return true;
}

#else

namespace {
// 64-bit precision (PC = 11), round to nearest (RC = 00), all six exceptions
// masked. A process does not always start so: a Windows one may start at
// 53-bit precision.
constexpr uint16_t WORKING_CW = 0x037F;
constexpr uint16_t CW_MASK = 0x0F3F;

// The control word itself, read and loaded by the x87's own instructions (the
// same on every x86-64 system and C library).
uint16_t control_word()
{
    uint16_t cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

void load_control_word(uint16_t cw) { __asm__ volatile("fldcw %0" : : "m"(cw)); }
}  // namespace

bool working_precision_is_set() { return (control_word() & CW_MASK) == (WORKING_CW & CW_MASK); }

bool set_working_precision()
{
    load_control_word(WORKING_CW);
    return working_precision_is_set();
}

#endif

// The store rule without the overflow stop. Kept below the stops above so
// that their report lines do not move.
bool narrow_if_in_range(extended x, Real48& r)
{
    const ExtendedBits xb = to_ext_bits(x);
    const int e = int(xb.sign_exponent & 0x7FFF) - 16254;
    // Infinities and not-a-numbers carry the largest exponent, so they fail
    // here too; at e = 255 only a rounding that carries out of the 40 bits
    // (41 set bits from the top) overflows.
    if (e >= 256 || (e == 255 && (xb.significand >> 23) == (uint64_t(1) << 41) - 1)) return false;
    r = extended_to_real48(x);
    return true;
}

}  // namespace rv
