// Fuzzes the 6-byte number conversions against independent integer models.
//
// Input, zero-padded to 20 bytes:
//   0..5    a Real48: widening is exact, storing the widened value gives the
//           same bytes back (six zero bytes when the exponent byte is 0)
//   6..15   an 80-bit extended image (mantissa, then sign and exponent): the
//           store rule must agree with a 128-bit integer model of "nearest
//           40-bit significand, ties away from zero", and the two integer
//           conversions with their definitions
//   16..19  a 32-bit integer: converts exactly
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "scene/real48.h"
#include "support/extended_helpers.h"

namespace {

using rv::test::is_finite;
using rv::test::scaled;

using rv::extended;
using rv::Real48;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "real48 fuzz: %s\n", what);
    std::abort();
}

void require(bool ok, const char* what)
{
    if (!ok) fail(what);
}

// Value of a Real48 from its definition, by scaling the integer significand.
extended decode(const Real48& r)
{
    if (r.b[0] == 0) return 0.0;
    uint64_t k = uint64_t(1) << 39;
    for (int i = 1; i <= 5; ++i) k |= uint64_t(r.b[i] & (i == 5 ? 0x7F : 0xFF)) << (8 * (i - 1));
    extended v = scaled(extended(k), int(r.b[0]) - 129 - 39);
    return (r.b[5] & 0x80) ? -v : v;
}

bool all_zero(const Real48& r)
{
    for (uint8_t b : r.b)
        if (b) return false;
    return true;
}

void check_widen_store(const uint8_t* in)
{
    Real48 r;
    std::memcpy(r.b, in, 6);
    extended x = rv::W(r);
    require(x == decode(r), "widening is not the defined value");
    Real48 back = rv::N(x);
    if (r.b[0] == 0)
        require(all_zero(back), "zero exponent does not store as six zero bytes");
    else
        require(back == r, "widen then store changed the bytes");
}

// Stores x and returns the thrown code, or 0 with the result in out.
int store(extended x, Real48& out)
{
    try {
        out = rv::N(x);
        return 0;
    } catch (const rv::RuntimeError& e) {
        return e.code;
    }
}

void check_store_rule(extended x, uint64_t mantissa, int biased, bool negative)
{
    Real48 r{};
    int code = store(x, r);
    int e = biased - 16254;
    if (e <= 0) {
        require(code == 0 && all_zero(r), "magnitude below 2^-128 must store as zero");
        return;
    }
    if (e >= 256) {
        require(code == rv::RTE_FLOAT_OVERFLOW, "magnitude of 2^127 or more must fail with 205");
        return;
    }
    // Work in units of 2^(u-64), u the unbiased exponent: x is 2M units and a
    // 40-bit significand K at exponent u (or u+1 after a carry) is K*2^25
    // (or K*2^26) units; half a unit in the last place is 2^24.
    using i128 = __int128;
    const i128 two_m = i128(mantissa) << 1;
    const i128 half_ulp = i128(1) << 24;
    const bool reaches_next_binade = two_m + half_ulp >= (i128(1) << 65);
    if (e == 255 && reaches_next_binade) {
        require(code == rv::RTE_FLOAT_OVERFLOW, "rounding up to 2^127 must fail with 205");
        return;
    }
    require(code == 0, "a representable magnitude must store");
    require(r.b[0] == e || r.b[0] == e + 1, "stored exponent is neither u nor u+1");
    require(bool(r.b[5] & 0x80) == negative, "stored sign differs");
    uint64_t k = uint64_t(1) << 39;
    for (int i = 1; i <= 5; ++i) k |= uint64_t(r.b[i] & (i == 5 ? 0x7F : 0xFF)) << (8 * (i - 1));
    const i128 stored = i128(k) << (25 + (r.b[0] - e));
    const i128 diff = stored - two_m;
    require(diff <= half_ulp && diff > -half_ulp,
            "store is not the nearest 40-bit value with ties away from zero");
}

void check_integer_conversions(extended x)
{
    const bool finite = is_finite(x);
    int32_t t = rv::trunc_to_int32(x);
    if (finite && x > -2147483649.0 && x < 2147483648.0) {
        extended tv = t;
        require(x >= 0 ? (tv <= x && x < tv + 1) : (tv - 1 < x && x <= tv),
                "trunc_to_int32 is not toward zero");
    } else {
        require(t == INT32_MIN, "trunc_to_int32 out of range must give -2147483648");
    }

    int code = 0;
    int32_t n = 0;
    try {
        n = rv::round_to_int32(x);
    } catch (const rv::RuntimeError& e) {
        code = e.code;
    }
    if (finite && x >= -2147483648.5 && x < 2147483647.5) {
        require(code == 0, "round_to_int32 in range must not fail");
        extended d = x - extended(n);
        require(d <= 0.5 && d >= -0.5, "round_to_int32 is not the nearest integer");
        if (d == 0.5 || d == -0.5) require(n % 2 == 0, "round_to_int32 tie is not even");
    } else {
        require(code == rv::RTE_INVALID_OPERATION, "round_to_int32 out of range must fail with 207");
    }
}

void check_extended(const uint8_t* in)
{
    uint64_t mantissa;
    uint16_t sign_exponent;
    std::memcpy(&mantissa, in, 8);
    std::memcpy(&sign_exponent, in + 8, 2);
    const int biased = sign_exponent & 0x7FFF;
    // The coprocessor refuses unnormals: a nonzero exponent always carries
    // the integer bit.
    if (biased != 0) mantissa |= uint64_t(1) << 63;
    const extended x = rv::from_ext_bits({mantissa, sign_exponent});
    check_store_rule(x, mantissa, biased, sign_exponent & 0x8000);
    check_integer_conversions(x);
}

void check_int32(const uint8_t* in)
{
    int32_t n;
    std::memcpy(&n, in, 4);
    Real48 r = rv::int32_to_real48(n);
    require(decode(r) == extended(n) && rv::W(r) == extended(n), "int32_to_real48 is not exact");
    if (n == 0) require(all_zero(r), "0 must give six zero bytes");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!rv::set_working_precision()) fail("cannot set the working precision");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t in[20] = {};
    std::memcpy(in, data, size < sizeof in ? size : sizeof in);
    check_widen_store(in);
    check_extended(in + 6);
    check_int32(in + 16);
    return 0;
}
