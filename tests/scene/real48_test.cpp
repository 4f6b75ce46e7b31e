// real48_test.cpp - the 6-byte format: layout, widening, the store rule and
// its overflows, against an independent integer model
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "scene/real48.h"
#include "scene/wide_int.h"
#include "support/real48_bytes.h"
#include "support/extended_helpers.h"

namespace rv {

using test::ext;
using test::decimal;
using test::make_extended;
using test::scaled;
using test::abs_of;
using test::sign_of;
using test::exponent_of;
namespace {

using test::bytes;
using test::hex;



// An extended value from its sign, biased exponent and 64-bit significand.
extended make_extended(bool negative, int biased_exponent, uint64_t significand)
{
    extended x = 0;
    uint16_t se = uint16_t((negative ? 0x8000 : 0) | biased_exponent);
    std::memcpy(&x, &significand, 8);
    std::memcpy(reinterpret_cast<char*>(&x) + 8, &se, 2);
    return x;
}

int stop_code(auto&& f)
{
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.code;
    }
    return 0;
}

// ---- layout and the two conversions ----

struct ByteCase {
    extended value;  // the working value stored
    Real48 stored;
};

TEST(Real48, ByteTableStoresAndWidensExactly)
{
    const ByteCase cases[] = {
        {0.0, bytes({0, 0, 0, 0, 0, 0})},
        {1.0, bytes({0x81, 0, 0, 0, 0, 0})},
        {-1.0, bytes({0x81, 0, 0, 0, 0, 0x80})},
        {12.5, bytes({0x84, 0, 0, 0, 0, 0x48})},
        {100.0, bytes({0x87, 0, 0, 0, 0, 0x48})},
        {extended(1.0) / 10.0, bytes({0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C})},
        {extended(1.0) / 3.0, bytes({0x7F, 0xAB, 0xAA, 0xAA, 0xAA, 0x2A})},
        {ext(0.0001L), bytes({0x73, 0xE2, 0x58, 0x17, 0xB7, 0x51})},
        {ext(0x860A91C16B9B2C23p-63L), bytes({0x81, 0x6C, 0xC1, 0x91, 0x0A, 0x06})},  // pi/3
        {-2147483648.0, bytes({0xA0, 0, 0, 0, 0, 0x80})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(extended_to_real48(c.value)), hex(c.stored)) << double(c.value);
        Real48 again = extended_to_real48(real48_to_extended(c.stored));
        EXPECT_EQ(hex(again), hex(c.stored)) << double(c.value);
    }
    // Values that fit 40 bits widen to exactly themselves.
    EXPECT_EQ(real48_to_extended(bytes({0x84, 0, 0, 0, 0, 0x48})), 12.5);
    EXPECT_EQ(real48_to_extended(bytes({0xA0, 0, 0, 0, 0, 0x80})), -2147483648.0);
    EXPECT_EQ(real48_to_extended(bytes({0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C})),
              scaled(0xCCCCCCCCCDL, -43));
}

TEST(Real48, ExponentZeroReadsAsPositiveZeroWhateverTheOtherBytes)
{
    for (Real48 r : {bytes({0, 0x12, 0x34, 0x56, 0x78, 0x9A}), bytes({0, 0, 0, 0, 0, 0x80}),
                     bytes({0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})}) {
        extended x = real48_to_extended(r);
        EXPECT_EQ(x, 0.0);
        EXPECT_FALSE(sign_of(x)) << hex(r);
    }
}

TEST(Real48, ExtremesOfTheRange)
{
    Real48 largest = bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
    EXPECT_EQ(real48_to_extended(largest), scaled(2.0 - scaled(1.0, -39), 126));
    EXPECT_EQ(hex(extended_to_real48(scaled(2.0 - scaled(1.0, -39), 126))),
              hex(largest));
    Real48 smallest = bytes({0x01, 0, 0, 0, 0, 0});
    EXPECT_EQ(real48_to_extended(smallest), scaled(1.0, -128));
}

// ---- the store rule ----

TEST(Real48, TiesGoAwayFromZeroAndOnlyTheFirstDroppedBitCounts)
{
    const extended u = scaled(1.0, -40);   // half a unit of the last stored bit
    const extended t = scaled(1.0, -63);   // last bit of the working format
    struct Case {
        extended value;
        Real48 stored;
    } cases[] = {
        {1.0 + u, bytes({0x81, 1, 0, 0, 0, 0})},
        {-(1.0 + u), bytes({0x81, 1, 0, 0, 0, 0x80})},
        {1.0 + u - t, bytes({0x81, 0, 0, 0, 0, 0})},      // just under the tie: down
        {1.0 + u + t, bytes({0x81, 1, 0, 0, 0, 0})},      // just over: up
        {1.0 + 3 * u, bytes({0x81, 2, 0, 0, 0, 0})},      // odd tie also goes up
        {-(1.0 + 3 * u), bytes({0x81, 2, 0, 0, 0, 0x80})},
        {1.0 + 2 * u - t, bytes({0x81, 1, 0, 0, 0, 0})},  // dropped bits 22..0 all set, bit 23 set
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(extended_to_real48(c.value)), hex(c.stored))
            << std::hexfloat << c.value;
}

TEST(Real48, RoundingCarriesIntoTheExponent)
{
    // (2 - 2^-40) * 2^k stores as 2^(k+1) for every k that leaves room.
    for (int k = -128; k <= 125; ++k) {
        extended x = scaled(2.0 - scaled(1.0, -40), k);
        Real48 want = bytes({k + 1 + 129, 0, 0, 0, 0, 0});
        ASSERT_EQ(hex(extended_to_real48(x)), hex(want)) << "k = " << k;
        want.b[5] = 0x80;
        ASSERT_EQ(hex(extended_to_real48(-x)), hex(want)) << "k = " << k;
    }
    // k = 126 would need exponent byte 256.
    extended x = scaled(2.0 - scaled(1.0, -40), 126);
    EXPECT_EQ(stop_code([&] { extended_to_real48(x); }), RTE_FLOAT_OVERFLOW);
    EXPECT_EQ(stop_code([&] { extended_to_real48(-x); }), RTE_FLOAT_OVERFLOW);
    // The checked store refuses exactly that carry, and keeps the value just
    // below it, the largest there is.
    Real48 r = bytes({1, 2, 3, 4, 5, 6});
    EXPECT_FALSE(narrow_if_in_range(x, r));
    EXPECT_FALSE(narrow_if_in_range(-x, r));
    EXPECT_EQ(hex(r), hex(bytes({1, 2, 3, 4, 5, 6}))) << "a refused store writes nothing";
    const extended below = scaled(2.0 - scaled(1.0, -40) - scaled(1.0, -62), 126);
    ASSERT_TRUE(narrow_if_in_range(below, r));
    EXPECT_EQ(hex(r), hex(bytes({255, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})));
}

TEST(Real48, TinyMagnitudesBecomeZeroBeforeAnyRounding)
{
    const Real48 zero = bytes({0, 0, 0, 0, 0, 0});
    const extended tiny[] = {
        -0.0,
        scaled(1.0, -129),
        -scaled(1.0, -129),
        // would round up to 2^-128, but the test is made first
        scaled(2.0 - scaled(1.0, -63), -129),
        std::numeric_limits<extended>::denorm_min(),
        std::numeric_limits<extended>::min(),
    };
    for (extended x : tiny)
        EXPECT_EQ(hex(extended_to_real48(x)), hex(zero)) << std::hexfloat << x;
    EXPECT_EQ(hex(extended_to_real48(scaled(1.0, -128))), hex(bytes({1, 0, 0, 0, 0, 0})));
    EXPECT_EQ(hex(extended_to_real48(-scaled(1.0, -128))),
              hex(bytes({1, 0, 0, 0, 0, 0x80})));
}

TEST(Real48, TooLargeOrNotANumberIsAnOverflow)
{
    const extended big[] = {
        scaled(1.0, 127),
        -scaled(1.0, 127),
        std::numeric_limits<extended>::max(),
        std::numeric_limits<extended>::infinity(),
        -std::numeric_limits<extended>::infinity(),
        std::numeric_limits<extended>::quiet_NaN(),
    };
    for (extended x : big) {
        EXPECT_EQ(stop_code([&] { extended_to_real48(x); }), RTE_FLOAT_OVERFLOW)
            << std::hexfloat << x;
        Real48 r{};
        EXPECT_FALSE(narrow_if_in_range(x, r)) << std::hexfloat << x;
    }
}

// An independent model of the store rule: the magnitude scaled to a 128-bit
// integer, half a unit of the 40th bit added, the rest cut off.
struct ModelResult {
    bool overflow;
    Real48 stored;
};

ModelResult model_store(bool negative, int biased_exponent, uint64_t significand)
{
    int e = biased_exponent - 16383 + 129;
    if (e <= 0) return {false, Real48{}};
    const uint128 scaled = uint128(significand) << 32;
    const uint128 half = uint128(1) << (32 + 23);
    uint64_t k = uint64_t((scaled + half) >> (32 + 24));
    if (k == (uint64_t(1) << 40)) {
        k >>= 1;
        ++e;
    }
    if (e > 255) return {true, Real48{}};
    Real48 r{};
    r.b[0] = uint8_t(e);
    uint64_t f = k & ((uint64_t(1) << 39) - 1);
    for (int i = 0; i < 5; ++i) r.b[1 + i] = uint8_t(f >> (8 * i));
    if (negative) r.b[5] |= 0x80;
    return {false, r};
}

TEST(Real48, StoreRuleMatchesAnIntegerModelOnRandomValues)
{
    std::mt19937_64 rng(20240613);
    // Low 24 bits: random, or the patterns around the rounding point.
    const uint64_t low_patterns[] = {0, 0x7FFFFF, 0x800000, 0x800001, 0xFFFFFF};
    std::uniform_int_distribution<int> exponent(16383 - 131, 16383 + 130);
    int overflows = 0, zeros = 0;
    for (int i = 0; i < 200000; ++i) {
        bool negative = rng() & 1;
        int be = exponent(rng);
        uint64_t m = rng() | (uint64_t(1) << 63);
        if (i % 3 == 0) m = (m & ~uint64_t(0xFFFFFF)) | low_patterns[rng() % 5];
        if (i % 7 == 0) m |= ~uint64_t(0xFFFFFF);  // all ones above: carries
        extended x = make_extended(negative, be, m);
        ModelResult want = model_store(negative, be, m);
        Real48 checked{};
        const bool in_range = narrow_if_in_range(x, checked);
        if (want.overflow) {
            ASSERT_EQ(stop_code([&] { extended_to_real48(x); }), RTE_FLOAT_OVERFLOW)
                << std::hexfloat << x;
            ASSERT_FALSE(in_range) << std::hexfloat << x;
            ++overflows;
            continue;
        }
        Real48 got = extended_to_real48(x);
        ASSERT_EQ(hex(got), hex(want.stored)) << std::hexfloat << x;
        ASSERT_TRUE(in_range) << std::hexfloat << x;
        ASSERT_EQ(hex(checked), hex(got)) << std::hexfloat << x;
        if (got.b[0] == 0) ++zeros;
        // Widening the stored value lands within half a stored unit.
        if (got.b[0] != 0) {
            extended back = real48_to_extended(got);
            extended unit = scaled(1.0, exponent_of(x) - 39);
            ASSERT_LE(abs_of(back - x), unit / 2) << std::hexfloat << x;
        }
    }
    // The draw reached both ends of the range.
    EXPECT_GT(overflows, 0);
    EXPECT_GT(zeros, 0);
}

// ---- integers ----

TEST(Real48, RoundToInt32GoesToNearestEven)
{
    struct Case {
        extended x;
        int32_t want;
    } cases[] = {
        {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-0.5, 0}, {0.5, 0}, {1.5, 2},
        {ext(2.4999999999L), 2}, {-ext(3.7L), -4}, {2147483647.0, 2147483647},
        {ext(2147483647.4L), 2147483647}, {-2147483648.0, INT32_MIN},
        {-2147483648.5, INT32_MIN},  // the tie goes to the even end, inside the range
    };
    for (const auto& c : cases) EXPECT_EQ(round_to_int32(c.x), c.want) << double(c.x);
}

TEST(Real48, RoundToInt32OutsideTheRangeIsInvalid)
{
    const extended bad[] = {2147483647.5, 2147483648.0, -decimal(21474836485000001, 7),
                               -2147483649.0, 1e20,
                               std::numeric_limits<extended>::quiet_NaN(),
                               std::numeric_limits<extended>::infinity()};
    for (extended x : bad)
        EXPECT_EQ(stop_code([&] { round_to_int32(x); }), RTE_INVALID_OPERATION) << double(x);
}

TEST(Real48, TruncToInt32GoesTowardZeroAndNeverFails)
{
    struct Case {
        extended x;
        int32_t want;
    } cases[] = {
        {-ext(2.7L), -2}, {ext(2.7L), 2}, {-ext(0.9L), 0}, {ext(2147483647.9L), 2147483647},
        {-ext(2147483648.9L), INT32_MIN}, {3e9, INT32_MIN}, {-3e9, INT32_MIN},
        {2147483648.0, INT32_MIN},
        {std::numeric_limits<extended>::quiet_NaN(), INT32_MIN},
        {std::numeric_limits<extended>::infinity(), INT32_MIN},
    };
    int mode = std::fegetround();
    for (const auto& c : cases) {
        EXPECT_EQ(stop_code([&] { trunc_to_int32(c.x); }), 0) << double(c.x);
        EXPECT_EQ(trunc_to_int32(c.x), c.want) << double(c.x);
        EXPECT_EQ(std::fegetround(), mode);
    }
}

TEST(Real48, Int32ToReal48IsExact)
{
    EXPECT_EQ(hex(int32_to_real48(INT32_MIN)), hex(bytes({0xA0, 0, 0, 0, 0, 0x80})));
    EXPECT_EQ(hex(int32_to_real48(1)), hex(bytes({0x81, 0, 0, 0, 0, 0})));
    EXPECT_EQ(hex(int32_to_real48(0)), hex(bytes({0, 0, 0, 0, 0, 0})));
    EXPECT_EQ(hex(int32_to_real48(-1)), hex(bytes({0x81, 0, 0, 0, 0, 0x80})));
    std::mt19937 rng(7);
    for (int i = 0; i < 10000; ++i) {
        int32_t n = int32_t(rng());
        ASSERT_EQ(real48_to_extended(int32_to_real48(n)), (extended)n) << n;
    }
    EXPECT_EQ(real48_to_extended(int32_to_real48(INT32_MAX)), 2147483647.0);
}

// ---- the checked division and root ----

TEST(Real48, DivisionByZeroAndInvalidOperations)
{
    EXPECT_EQ(stop_code([] { fdiv(1.0, 0.0); }), RTE_DIVISION_BY_ZERO);
    EXPECT_EQ(stop_code([] { fdiv(-5.0, -0.0); }), RTE_DIVISION_BY_ZERO);
    EXPECT_EQ(stop_code([] { fdiv(0.0, 0.0); }), RTE_INVALID_OPERATION);
    EXPECT_EQ(stop_code([] { fdiv(-0.0, 0.0); }), RTE_INVALID_OPERATION);
    EXPECT_EQ(fdiv(1.0, 4.0), 0.25);
    EXPECT_EQ(fdiv(0.0, 3.0), 0.0);

    EXPECT_EQ(stop_code([] { fsqrt(-1.0); }), RTE_INVALID_OPERATION);
    EXPECT_EQ(stop_code([] { fsqrt(-scaled(1.0, -16000)); }), RTE_INVALID_OPERATION);
    EXPECT_EQ(fsqrt(4.0), 2.0);
    EXPECT_EQ(fsqrt(0.0), 0.0);
    EXPECT_EQ(stop_code([] { fsqrt(-0.0); }), 0);  // the root of -0 is -0, no fault
}

// ---- the fatal stop ----

TEST(Real48, ErrorLineNamesTheCodeAndTheFailingPlace)
{
    RuntimeError first{}, second{}, again{};
    for (int pass = 0; pass < 2; ++pass) {
        try {
            fdiv(1.0, 0.0);
        } catch (const RuntimeError& e) {
            (pass == 0 ? first : again) = e;
        }
    }
    try {
        fsqrt(-2.0);
    } catch (const RuntimeError& e) {
        second = e;
    }
    // The same call site gives the same place; another call site another.
    EXPECT_EQ(first.segment, again.segment);
    EXPECT_EQ(first.offset, again.offset);
    EXPECT_NE(first.offset, second.offset);

    // The place does not depend on where the tree was checked out.
    EXPECT_EQ(error_segment("/work/main/src/scene/real48.cpp"),
              error_segment("/tmp/other/src/roomview/src/scene/real48.cpp"));
    EXPECT_EQ(error_segment("/work/main/src/scene/real48.cpp"), error_segment("src/scene/real48.cpp"));
    EXPECT_NE(error_segment("/work/main/src/scene/real48.cpp"),
              error_segment("/work/main/src/raster/pixel_work.cpp"));

    char line[40];
    format_runtime_error(RuntimeError{200, 0x1A2B, 0x00CD}, line);
    EXPECT_STREQ(line, "Runtime error 200 at 1A2B:00CD.\r\n");
    format_runtime_error(RuntimeError{7, 0, 0xFFFF}, line);
    EXPECT_STREQ(line, "Runtime error 007 at 0000:FFFF.\r\n");
}

#if !ROOMVIEW_SOFT_WORKING_FORMAT
// A process need not start with the x87 at 64-bit precision: a Windows one
// may start at 53 bits. From there the program's setting must give every sum
// its 64-bit significand again, and say when it is not in force.
TEST(WorkingPrecision, IsSetFromADoublePrecisionStart)
{
    const uint16_t DOUBLE_PRECISION_CW = 0x027F;
    __asm__ volatile("fldcw %0" : : "m"(DOUBLE_PRECISION_CW) : "memory");
    EXPECT_FALSE(working_precision_is_set());
    // volatile: each sum made at run time, in its place between the settings.
    volatile long double one = 1, tiny = 0x1p-60L;
    volatile long double at_53_bits = one + tiny;
    ASSERT_TRUE(set_working_precision());
    volatile long double at_64_bits = one + tiny;
    EXPECT_EQ(to_ext_bits(at_53_bits).significand, uint64_t(1) << 63);
    EXPECT_EQ(to_ext_bits(at_64_bits).significand, (uint64_t(1) << 63) | (uint64_t(1) << 3));
    EXPECT_TRUE(working_precision_is_set());
}
#endif

}  // namespace
}  // namespace rv
