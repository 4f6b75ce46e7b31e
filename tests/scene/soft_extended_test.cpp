// The software working format: crafted cases whose results follow from the
// format's definition (run on every host), then, where the host has an x87,
// every operation compared with it bit for bit on a million operand pairs
// from the program's range, the rounding's edges and arbitrary bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "scene/soft_extended.h"

#if ROOMVIEW_COMPARE_WITH_X87
#include "format_compare.h"
#endif

namespace rv {
namespace {

// Builds operands straight from their sign, exponent and significand fields, applies one operation
// to each and compares the resulting encoding with a hand-derived one. The tables feed `value` and
// the named constants through the operators, then compare through `text`; comparisons and integer
// conversions are checked directly. Where the x87 comparison is compiled in, a parameterised suite
// sets the processor's working environment before handing each operation to the comparison runner.
constexpr uint64_t TOP = EXTENDED_INTEGER_BIT;

// sign * significand / 2^63 * 2^unbiased.
SoftExtended value(bool negative, int unbiased, uint64_t significand)
{
    // Nothing is normalised or checked: the significand is stored as given, which lets a case
    // build an unnormal from TOP >> 1. The biased exponent must lie in 0 to 0x7FFF, or it would
    // run into the sign bit. For example, value(true, 3, TOP) is -8, with 0x8000 | (3 + 16383) =
    // 0xC002.
    return SoftExtended{significand,
                        uint16_t((negative ? EXTENDED_SIGN : 0) | (unbiased + EXTENDED_BIAS))};
}

// Comparing encodings as text tells +0 from -0 and lets a NaN match itself; the format's own ==
// does neither.
std::string text(SoftExtended x)
{
    char s[40];
    std::snprintf(s, sizeof s, "%04X:%016llX", unsigned(x.sign_exponent),
                  static_cast<unsigned long long>(x.significand));
    return s;
}

const SoftExtended ONE = value(false, 0, TOP);
const SoftExtended INF = SoftExtended{TOP, 0x7FFF};
const SoftExtended DEFAULT_NAN = SoftExtended{0xC000'0000'0000'0000, 0xFFFF};
const SoftExtended MAX_FINITE = value(false, 16383, ~uint64_t(0));
const SoftExtended MIN_NORMAL = value(false, -16382, TOP);
// Exponent field 0 has the same scale as field 1, so one unit here is 2^-16382 * 2^-63 = 2^-16445.
const SoftExtended MIN_DENORMAL = SoftExtended{1, 0};

struct Case {
    const char* what;
    SoftExtended got;
    SoftExtended want;
};

TEST(SoftExtended, RoundsToNearestEvenAtTiesCarriesAndRangeEnds)
{
    // One unit in the last place of 1 is 2^-63, so adding 2^-64 is exactly half a unit. The 2^-127
    // case fails if bits shifted far below the significand are forgotten. For 1 / 3 the
    // significand is 2^65 / 3, whose fraction is 2/3, so the final A rounds up to B.
    const Case cases[] = {
        {"1 + 2^-64: a tie, to the even 1", ONE + value(false, -64, TOP), ONE},
        {"(1 + 2^-63) + 2^-64: a tie, up to the even neighbour",
         value(false, 0, TOP | 1) + value(false, -64, TOP), value(false, 0, TOP | 2)},
        {"1 + (2^-64 + 2^-127): just past the tie, up", ONE + value(false, -64, TOP | 1),
         value(false, 0, TOP | 1)},
        {"(2 - 2^-63) + 2^-64: the carry makes 2", value(false, 0, ~uint64_t(0)) + value(false, -64, TOP),
         value(false, 1, TOP)},
        {"1 - 2^-64 is exact one binade down", ONE - value(false, -64, TOP),
         value(false, -1, ~uint64_t(0))},
        {"1 - 1 is +0", ONE - ONE, SoftExtended{0, 0}},
        {"-0 + -0 is -0", SoftExtended{0, 0x8000} + SoftExtended{0, 0x8000}, SoftExtended{0, 0x8000}},
        {"(1 + 2^-32)^2: 1 + 2^-31 + 2^-64, a tie to even",
         value(false, 0, TOP | uint64_t(1) << 31) * value(false, 0, TOP | uint64_t(1) << 31),
         value(false, 0, TOP | uint64_t(1) << 32)},
        {"largest * 2 overflows to infinity", MAX_FINITE * value(false, 1, TOP), INF},
        {"smallest normal / 2 is a denormal", MIN_NORMAL / value(false, 1, TOP),
         SoftExtended{TOP >> 1, 0}},
        {"smallest denormal / 2: a tie, to zero", MIN_DENORMAL / value(false, 1, TOP),
         SoftExtended{0, 0}},
        {"smallest denormal * 1.5: a tie, to two units", MIN_DENORMAL * value(false, 0, TOP | TOP >> 1),
         SoftExtended{2, 0}},
        {"1 / 3", ONE / SoftExtended(3), value(false, -2, 0xAAAA'AAAA'AAAA'AAAB)},
        {"1 / 0 is infinity", ONE / SoftExtended(0), INF},
        {"-1 / 0 is -infinity", -ONE / SoftExtended(0), -INF},
        {"0 / 0 is the default NaN", SoftExtended(0) / SoftExtended(0), DEFAULT_NAN},
        {"infinity - infinity is the default NaN", INF - INF, DEFAULT_NAN},
        {"0 * infinity is the default NaN", SoftExtended(0) * INF, DEFAULT_NAN},
        {"sqrt(2)", sqrt(SoftExtended(2)), value(false, 0, 0xB504'F333'F9DE'6484)},
        {"sqrt(-1) is the default NaN", sqrt(SoftExtended(-1)), DEFAULT_NAN},
        {"sqrt(-0) is -0", sqrt(SoftExtended{0, 0x8000}), SoftExtended{0, 0x8000}},
        {"an unnormal operand is refused", value(false, 0, TOP >> 1) + ONE, DEFAULT_NAN},
    };
    for (const Case& c : cases) EXPECT_EQ(text(c.got), text(c.want)) << c.what;
}

TEST(SoftExtended, IntegersAndDoublesEnterExactly)
{
    // The minimum integers have magnitudes their signed types can't hold. -6000 is 0x1770 shifted
    // up until its top bit is the integer bit, giving 0xBB80 and exponent 12. 0.1 must keep the
    // double's own rounding, hence the ending D000, not a closer 64-bit tenth.
    const Case cases[] = {
        {"INT32_MIN", SoftExtended(int32_t(INT32_MIN)), value(true, 31, TOP)},
        {"INT64_MIN", SoftExtended(int64_t(INT64_MIN)), value(true, 63, TOP)},
        {"UINT64_MAX", SoftExtended(~uint64_t(0)), value(false, 63, ~uint64_t(0))},
        {"-6000", SoftExtended(-6000), value(true, 12, 0xBB80'0000'0000'0000)},
        {"0 is +0", SoftExtended(0), SoftExtended{0, 0}},
        {"0.1 as a double", SoftExtended(0.1), value(false, -4, 0xCCCC'CCCC'CCCC'D000)},
        {"-0.0", SoftExtended(-0.0), SoftExtended{0, 0x8000}},
        {"the smallest double denormal", SoftExtended(0x1p-1074), value(false, -1074, TOP)},
    };
    for (const Case& c : cases) EXPECT_EQ(text(c.got), text(c.want)) << c.what;
}

TEST(SoftExtended, ConvertsToDoubleWithTiesToEven)
{
    struct DoubleCase {
        const char* what;
        SoftExtended x;
        double want;
    };
    // A double keeps 53 of the 64 significand bits, so bit 10 is half a unit. Below 2^-1022 the
    // unit stays at 2^-1074, and rounding must happen once: taking the last case to 53 bits first
    // would drop its 2^-63, leave a tie and give zero.
    const DoubleCase cases[] = {
        {"1 + 2^-53: a tie, to 1", value(false, 0, TOP | 1 << 10), 1.0},
        {"1 + 3 * 2^-53: a tie, up", value(false, 0, TOP | 3 << 10), 1.0 + 0x1p-51},
        {"1 + 2^-53 + 2^-63: past the tie", value(false, 0, TOP | 1 << 10 | 1), 1.0 + 0x1p-52},
        {"2 - 2^-64 rounds to 2", value(false, 0, ~uint64_t(0)), 2.0},
        {"2^1024 is beyond a double", value(false, 1024, TOP), HUGE_VAL},
        {"2^-1074 * 1.5: a denormal tie, up to 2 units", value(false, -1074, TOP | TOP >> 1),
         0x1p-1073},
        {"2^-1075: a tie, to zero", value(false, -1075, TOP), 0.0},
        {"2^-1075 * (1 + 2^-63): just above half a unit", value(false, -1075, TOP | 1), 0x1p-1074},
    };
    for (const DoubleCase& c : cases) EXPECT_EQ(double(c.x), c.want) << c.what;
}

TEST(SoftExtended, RoundsToIntegralsAndIntegers)
{
    const Case cases[] = {
        {"rint(2.5) = 2", rint(SoftExtended(2.5)), SoftExtended(2)},
        {"rint(3.5) = 4", rint(SoftExtended(3.5)), SoftExtended(4)},
        {"rint(-2.5) = -2", rint(SoftExtended(-2.5)), SoftExtended(-2)},
        {"rint(-0.5) = -0", rint(SoftExtended(-0.5)), SoftExtended{0, 0x8000}},
        {"rint(0.5 + 2^-64) = 1", rint(value(false, -1, TOP | 1)), ONE},
        {"trunc(-2.75) = -2", trunc(SoftExtended(-2.75)), SoftExtended(-2)},
        {"trunc(2^63 + 1) is itself", trunc(value(false, 63, TOP | 1)), value(false, 63, TOP | 1)},
    };
    for (const Case& c : cases) EXPECT_EQ(text(c.got), text(c.want)) << c.what;
    EXPECT_EQ(int32_t(SoftExtended(-2.75)), -2);
    // Conversion truncates; rounding to nearest first would give 2147483648, which is out of
    // range.
    EXPECT_EQ(int32_t(SoftExtended(2147483647.75)), 2147483647);
    EXPECT_EQ(int32_t(SoftExtended(-2147483648.0)), INT32_MIN);
    EXPECT_EQ(int32_t(SoftExtended(2147483648.0)), INT32_MIN) << "out of range: the indefinite";
    // This operand is 2^63 - 0.5, so truncation just keeps it in range.
    EXPECT_EQ(int64_t(value(false, 62, ~uint64_t(0))), INT64_MAX);
    EXPECT_EQ(int64_t(INF), INT64_MIN);
}

TEST(SoftExtended, ComparesAsTheX87)
{
    const SoftExtended zero{0, 0}, negative_zero{0, 0x8000};
    EXPECT_TRUE(zero == negative_zero);
    EXPECT_FALSE(zero < negative_zero);
    EXPECT_TRUE(MIN_DENORMAL > zero);
    EXPECT_TRUE(-MIN_DENORMAL < negative_zero);
    EXPECT_TRUE(MIN_DENORMAL < MIN_NORMAL);
    EXPECT_TRUE(-INF < -MAX_FINITE);
    // For negatives the larger magnitude is the lesser: -(8 + 2^-60) is below -8.
    EXPECT_TRUE(value(true, 3, TOP | 1) < value(true, 3, TOP));
    // A pseudo-denormal is the normal number with the same significand.
    EXPECT_TRUE((SoftExtended{TOP, 0}) == MIN_NORMAL);
    EXPECT_FALSE(DEFAULT_NAN == DEFAULT_NAN);
    EXPECT_TRUE(DEFAULT_NAN != DEFAULT_NAN);
    // Both orderings are false for a NaN, so >= can't be computed as the negation of <.
    EXPECT_FALSE(DEFAULT_NAN < ONE || DEFAULT_NAN >= ONE);
    EXPECT_TRUE(isnan(DEFAULT_NAN));
    EXPECT_FALSE(isnan(INF));
}

#if ROOMVIEW_COMPARE_WITH_X87

using compare::Operation;

class AgainstX87 : public ::testing::TestWithParam<Operation> {
protected:
    // A fatal failure here keeps the test body from running in the wrong environment.
    void SetUp() override { ASSERT_TRUE(compare::set_x87_working_environment()); }
};

// A million pairs per operation; the seed differs by operation so that each
// sees its own operands.
TEST_P(AgainstX87, AgreesOnAMillionOperandPairs)
{
    const compare::RunResult r = compare::run(GetParam(), 1'000'000, 20261222 + uint64_t(GetParam()));
    // Without this count, a run that stopped early could still report zero mismatches.
    EXPECT_EQ(r.compared, 1'000'000u);
    EXPECT_EQ(r.mismatches, 0u) << r.first_mismatch;
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, AgainstX87, ::testing::ValuesIn(compare::ALL_OPERATIONS),
                         [](const ::testing::TestParamInfo<Operation>& info) {
                             // The name becomes part of the test's name, so GoogleTest needs it
                             // unique and made of letters, digits or underscores.
                             return std::string(compare::operation_name(info.param));
                         });
#endif

}  // namespace
}  // namespace rv
