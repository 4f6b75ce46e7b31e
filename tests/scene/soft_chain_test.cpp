// Chains on values taken apart (soft_chain.h) against SoftExtended: every
// operation on a million operand pairs, each result either the same bits as
// SoftExtended's or refused (ok cleared), and refused only where a value
// leaves the zeros and normal numbers. The operands are the comparison
// source's where the host has an x87 (the program's range, the rounding's
// edges, arbitrary bits), else the program's range, near-cancellations and
// zeros from a seeded source of this test's own.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "scene/soft_chain.h"

#if ROOMVIEW_COMPARE_WITH_X87
#include "format_compare.h"
#endif

namespace rv {
namespace {

std::string text(SoftExtended x)
{
    char s[40];
    std::snprintf(s, sizeof s, "%04X:%016llX", unsigned(x.sign_exponent),
                  static_cast<unsigned long long>(x.significand));
    return s;
}

bool zero_or_normal(SoftExtended x)
{
    return soft::is_zero(x) || soft::is_normal(x);
}

enum class ChainOperation { ADD, SUBTRACT, MULTIPLY, DIVIDE };

struct Pair {
    SoftExtended a, b;
};

class Operands {
public:
    Operands(ChainOperation op, uint64_t seed) : rng_(seed), op_(op)
#if ROOMVIEW_COMPARE_WITH_X87
                                                 ,
                                                 source_(seed)
#endif
    {
    }

    Pair next()
    {
#if ROOMVIEW_COMPARE_WITH_X87
        if (rng_() % 2) {
            const compare::OperandPair p = source_.next(compare_operation());
            return Pair{soft_of_bits(p.a), soft_of_bits(p.b)};
        }
#endif
        switch (rng_() % 4) {
        case 0: return Pair{SoftExtended{0, uint16_t(rng_() & EXTENDED_SIGN)}, normal()};
        case 1: {
            // Within a few units of each other: cancellation.
            const SoftExtended a = normal();
            const SoftExtended b{(a.significand + rng_() % 5 - 2) | EXTENDED_INTEGER_BIT,
                                 uint16_t(a.sign_exponent ^ (rng_() & EXTENDED_SIGN))};
            return Pair{a, b};
        }
        default: return Pair{normal(), normal()};
        }
    }

private:
    SoftExtended normal()
    {
        const uint16_t e = uint16_t(EXTENDED_BIAS - 300 + int(rng_() % 601));
        return SoftExtended{rng_() | EXTENDED_INTEGER_BIT, uint16_t(e | (rng_() & EXTENDED_SIGN))};
    }

#if ROOMVIEW_COMPARE_WITH_X87
    compare::Operation compare_operation() const
    {
        switch (op_) {
        case ChainOperation::ADD: return compare::Operation::ADD;
        case ChainOperation::SUBTRACT: return compare::Operation::SUBTRACT;
        case ChainOperation::MULTIPLY: return compare::Operation::MULTIPLY;
        case ChainOperation::DIVIDE: break;
        }
        return compare::Operation::DIVIDE;
    }
#endif

    std::mt19937_64 rng_;
    [[maybe_unused]] ChainOperation op_;
#if ROOMVIEW_COMPARE_WITH_X87
    compare::OperandSource source_;
#endif
};

SoftExtended general(ChainOperation op, SoftExtended a, SoftExtended b)
{
    switch (op) {
    case ChainOperation::ADD: return a + b;
    case ChainOperation::SUBTRACT: return a - b;
    case ChainOperation::MULTIPLY: return a * b;
    case ChainOperation::DIVIDE: break;
    }
    return a / b;
}

SoftParts chained(ChainOperation op, SoftParts a, SoftParts b, bool& ok)
{
    switch (op) {
    case ChainOperation::ADD: return soft::add(a, b, ok);
    case ChainOperation::SUBTRACT: return soft::subtract(a, b, ok);
    case ChainOperation::MULTIPLY: return soft::multiply(a, b, ok);
    case ChainOperation::DIVIDE: break;
    }
    return soft::divide(a, b, ok);
}

class ChainAgainstSoftExtended : public ::testing::TestWithParam<ChainOperation> {};

TEST_P(ChainAgainstSoftExtended, GivesItsBitsOrRefusesOnAMillionPairs)
{
    const ChainOperation op = GetParam();
    Operands source(op, 20261225 + uint64_t(op));
    for (int i = 0; i < 1'000'000; ++i) {
        const Pair p = source.next();
        bool ok = true;
        const SoftParts pa = soft::parts_of(p.a, ok), pb = soft::parts_of(p.b, ok);
        ASSERT_EQ(ok, zero_or_normal(p.a) && zero_or_normal(p.b)) << text(p.a) << ", " << text(p.b);
        const SoftParts r = chained(op, pa, pb, ok);
        const SoftExtended want = general(op, p.a, p.b);
        if (ok) {
            ASSERT_EQ(text(soft::packed(r)), text(want)) << text(p.a) << ", " << text(p.b);
        } else {
            // Refused: an operand, or the result, is not a zero or a normal
            // number, or the result is the zero of a cancellation, or lies at
            // the top of the range, where a carry could reach the infinity, or
            // at the bottom, rounded up from below the normal range.
            const int exponent = want.sign_exponent & EXTENDED_EXPONENT_MASK;
            const bool allowed = !zero_or_normal(p.a) || !zero_or_normal(p.b) ||
                                 !soft::is_normal(want) || exponent >= 0x7FFE || exponent <= 1 ||
                                 (op == ChainOperation::DIVIDE && soft::is_zero(p.b));
            ASSERT_TRUE(allowed) << "refused " << text(p.a) << ", " << text(p.b) << " -> "
                                 << text(want);
        }
    }
}

std::string operation_name(const ::testing::TestParamInfo<ChainOperation>& info)
{
    constexpr const char* NAMES[] = {"add", "subtract", "multiply", "divide"};
    return NAMES[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, ChainAgainstSoftExtended,
                         ::testing::Values(ChainOperation::ADD, ChainOperation::SUBTRACT,
                                           ChainOperation::MULTIPLY, ChainOperation::DIVIDE),
                         operation_name);

// The conversions a row stage makes at its ends: from a double's bits (as the
// narrowed values are kept) and to the double cut to 53 bits.
TEST(SoftChain, WidensDoublesAndCutsTo53BitsAsSoftExtended)
{
    const double values[] = {0.0,    -0.0,   1.0,     -1.5,          0x1.fffffffffffffp+1023,
                             0x1p-1022, 3.25e-200, -7.0e150, 0x1.23456789abcp-127};
    for (const double v : values) {
        const uint64_t bits = std::bit_cast<uint64_t>(v);
        const SoftParts p = soft::parts_of_double_bits(bits);
        EXPECT_EQ(text(soft::packed(p)), text(SoftExtended(v))) << v;
    }
    std::mt19937_64 rng(20261225);
    for (int i = 0; i < 1'000'000; ++i) {
        const SoftExtended x{rng() | EXTENDED_INTEGER_BIT,
                             uint16_t((EXTENDED_BIAS - 1100 + int(rng() % 2201)) |
                                      (rng() & EXTENDED_SIGN))};
        bool ok = true;
        const double d = soft::truncated_double(soft::parts_of(x, ok), ok);
        const int unbiased = (x.sign_exponent & EXTENDED_EXPONENT_MASK) - EXTENDED_BIAS;
        // The double's normal range but its top binade, as truncated_double's
        // cut in place.
        ASSERT_EQ(ok, unbiased >= -1022 && unbiased <= 1022) << text(x);
        if (ok) {
            ASSERT_EQ(std::bit_cast<uint64_t>(d), std::bit_cast<uint64_t>(truncated_double(x)))
                << text(x);
        }
    }
}

}  // namespace
}  // namespace rv
