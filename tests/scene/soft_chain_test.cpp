// Chains on values taken apart (soft_chain.h) against SoftExtended: every
// operation on a million operand pairs, each result the same bits as
// SoftExtended's wherever parts_of accepts the operands (and the divisor is
// not zero); the stages' whole expressions at the edges of what parts_of
// accepts; and the narrowing straight from the fields against the one
// through a double. The operands are the comparison source's where the host
// has an x87 (the program's range, the rounding's edges, arbitrary bits),
// else the program's range, near-cancellations, operands far apart and zeros
// from a seeded source of this test's own.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <iterator>
#include <utility>
#include <vector>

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
        switch (rng_() % 5) {
        case 0: return Pair{SoftExtended{0, uint16_t(rng_() & EXTENDED_SIGN)}, normal()};
        case 1: {
            // Within a few units of each other, or a binade apart: cancellation.
            const SoftExtended a = normal();
            const uint16_t e = uint16_t(a.sign_exponent - rng_() % 2);
            const SoftExtended b{(a.significand + rng_() % 5 - 2) | EXTENDED_INTEGER_BIT,
                                 uint16_t(e ^ (rng_() & EXTENDED_SIGN))};
            return Pair{a, b};
        }
        case 2: {
            // 60 to 130 binades apart: the smaller one only rounds, or not at all.
            const SoftExtended a = normal();
            const SoftExtended b{rng_() | EXTENDED_INTEGER_BIT,
                                 uint16_t(a.sign_exponent - 60 - rng_() % 71)};
            return rng_() % 2 ? Pair{a, b} : Pair{b, a};
        }
        default: return Pair{normal(), normal()};
        }
    }

private:
    // Normal numbers up to a little beyond what parts_of accepts.
    SoftExtended normal()
    {
        const int spread = rng_() % 2 ? 300 : soft::CHAIN_EXPONENT_LIMIT + 8;
        const uint16_t e = uint16_t(EXTENDED_BIAS - spread + int(rng_() % (2 * spread + 2)));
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
    case ChainOperation::ADD: return soft::add(a, b);
    case ChainOperation::SUBTRACT: return soft::subtract(a, b);
    case ChainOperation::MULTIPLY: return soft::multiply(a, b);
    case ChainOperation::DIVIDE: break;
    }
    return soft::divide(a, b, ok);
}

// What parts_of must accept: a zero, or a normal number 2^-4096 to 2^4097.
bool accepted(SoftExtended x)
{
    const int unbiased = (x.sign_exponent & EXTENDED_EXPONENT_MASK) - EXTENDED_BIAS;
    return soft::is_zero(x) || (soft::is_normal(x) && unbiased >= -soft::CHAIN_EXPONENT_LIMIT &&
                                unbiased <= soft::CHAIN_EXPONENT_LIMIT);
}

class ChainAgainstSoftExtended : public ::testing::TestWithParam<ChainOperation> {};

TEST_P(ChainAgainstSoftExtended, GivesItsBitsOnAMillionPairs)
{
    const ChainOperation op = GetParam();
    Operands source(op, 20261225 + uint64_t(op));
    int compared = 0;
    for (int i = 0; i < 1'000'000; ++i) {
        const Pair p = source.next();
        bool ok = true;
        const SoftParts pa = soft::parts_of(p.a, ok), pb = soft::parts_of(p.b, ok);
        ASSERT_EQ(ok, accepted(p.a) && accepted(p.b)) << text(p.a) << ", " << text(p.b);
        if (!ok) continue;
        const SoftParts r = chained(op, pa, pb, ok);
        // Refused only for a zero divisor.
        ASSERT_EQ(ok, !(op == ChainOperation::DIVIDE && soft::is_zero(p.b)))
            << text(p.a) << ", " << text(p.b);
        if (!ok) continue;
        ASSERT_EQ(text(soft::packed(r)), text(general(op, p.a, p.b)))
            << text(p.a) << ", " << text(p.b);
        ++compared;
    }
    EXPECT_GT(compared, 500'000);
}

// A product with a row's or a column's number, made from its significand's
// upper piece alone, and quotients over a divisor made ready for a row (its
// reciprocal, on the pieces): SoftExtended's bits on random operands, the
// integers at the ends of their range and the screen's, zeros included.
TEST(SoftChain, ProductsWithIntegersAndQuotientsOverASharedDivisor)
{
    Operands products(ChainOperation::MULTIPLY, 20261226), quotients(ChainOperation::DIVIDE, 20261227);
    std::mt19937_64 rng(20261228);
    const int64_t integers[] = {0, 1, 2, 3, 199, 200, 319, 320, 65535, 65536, INT32_MAX, UINT32_MAX};
    int compared = 0;
    for (int i = 0; i < 200'000; ++i) {
        bool ok = true;
        const SoftExtended a = products.next().a;
        const int64_t n = i < 1000 ? integers[i % 12] : int64_t(rng() >> (32 + rng() % 32));
        const SoftExtended b = SoftExtended(n);
        const SoftParts pa = soft::parts_of(a, ok), pb = soft::parts_of(b, ok);
        if (ok) {
            ASSERT_EQ(text(soft::packed(soft::multiply_by_integer(pa, pb))), text(a * b))
                << text(a) << " * " << n;
            ++compared;
        }
        const Pair q = quotients.next();
        ok = true;
        const SoftParts qa = soft::parts_of(q.a, ok), qb = soft::parts_of(q.b, ok);
        if (!ok || soft::is_zero(q.b)) continue;
        const SoftParts by_value = soft::divide(qa, qb, ok);
        const SoftParts shared =
            soft::divide_then(qa, soft::soft_divisor(qb), ok, soft::Rounding{});
        ASSERT_TRUE(ok);
        ASSERT_EQ(text(soft::packed(shared)), text(soft::packed(by_value))) << text(q.a) << " / " << text(q.b);
        ASSERT_EQ(text(soft::packed(shared)), text(q.a / q.b)) << text(q.a) << " / " << text(q.b);
        ++compared;
    }
    EXPECT_GT(compared, 300'000);
    bool ok = true;
    const SoftParts one = soft::parts_of(SoftExtended(1), ok);
    soft::divide_then(one, soft::soft_divisor(SoftParts{0, 0, 0}), ok, soft::Rounding{});
    EXPECT_FALSE(ok) << "a zero divisor is refused";
}

// Sums and differences at the edges of their cases, both ways round and of
// every sign: operands 63 and 64 binades apart (the last aligned on the
// halves, the first left to the general alignment), equal exponents whose
// difference borrows, differences a binade apart that leave only the bits
// below the larger one's last place, sums that carry a binade up, and
// operands equal in magnitude.
TEST(SoftChain, SumsAndDifferencesAtTheEdgesOfTheirCases)
{
    const uint64_t ONES = ~uint64_t(0), TOP = EXTENDED_INTEGER_BIT;
    struct Case {
        uint64_t ma;
        int da;  // a's exponent above b's
        uint64_t mb;
    };
    const Case cases[] = {
        {TOP, 63, ONES},       {TOP, 64, ONES},    {ONES, 63, TOP | 1}, {ONES, 64, TOP | 1},
        {TOP | 5, 63, TOP},    {TOP, 62, ONES},    {TOP, 0, TOP | 1},   {TOP | 7, 0, ONES},
        {TOP, 1, ONES},        {TOP, 1, ONES - 1}, {TOP | 1, 1, ONES},  {TOP | 3, 1, ONES - 2},
        {ONES, 0, ONES},       {TOP, 0, TOP},      {ONES, 1, ONES},     {ONES, 0, ONES - 1},
        {TOP | 0x8000, 16, ONES}, {TOP, 2, ONES},  {ONES, 65, ONES},    {TOP, 127, ONES},
    };
    int compared = 0;
    for (const Case& c : cases) {
        for (int order = 0; order < 2; ++order) {
            for (int signs = 0; signs < 4; ++signs) {
                const int ea = EXTENDED_BIAS + 3, eb = ea - c.da;
                SoftExtended a{c.ma, uint16_t(ea | (signs & 1 ? EXTENDED_SIGN : 0))};
                SoftExtended b{c.mb, uint16_t(eb | (signs & 2 ? EXTENDED_SIGN : 0))};
                if (order) std::swap(a, b);
                bool ok = true;
                const SoftParts pa = soft::parts_of(a, ok), pb = soft::parts_of(b, ok);
                ASSERT_TRUE(ok);
                EXPECT_EQ(text(soft::packed(soft::add(pa, pb))), text(a + b))
                    << text(a) << " + " << text(b);
                EXPECT_EQ(text(soft::packed(soft::subtract(pa, pb))), text(a - b))
                    << text(a) << " - " << text(b);
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 8 * int(std::size(cases)));
}

// The stages' expressions, m's (a*b + c - d - e), t's ((a - b) / ((c - d) -
// e)) and the depth's (a*b + c*d + e), on inputs at the ends of what parts_of
// accepts: no result leaves the range where a chain rounds in place.
TEST(SoftChain, StageExpressionsAtTheEdgesOfTheAcceptedRange)
{
    std::mt19937_64 rng(20261226);
    const int edges[] = {-soft::CHAIN_EXPONENT_LIMIT, soft::CHAIN_EXPONENT_LIMIT, 0, -127, 126};
    auto input = [&] {
        const int unbiased = rng() % 4 ? edges[rng() % 2] : edges[rng() % 5];
        const uint64_t m = rng() % 8 == 0 ? ~uint64_t(0) : rng() | EXTENDED_INTEGER_BIT;
        return SoftExtended{m, uint16_t((EXTENDED_BIAS + unbiased) | (rng() & EXTENDED_SIGN))};
    };
    for (int i = 0; i < 200'000; ++i) {
        const SoftExtended a = input(), b = input(), c = input(), d = input(), e = input();
        bool ok = true;
        const SoftParts pa = soft::parts_of(a, ok), pb = soft::parts_of(b, ok),
                        pc = soft::parts_of(c, ok), pd = soft::parts_of(d, ok),
                        pe = soft::parts_of(e, ok);
        ASSERT_TRUE(ok);
        using namespace soft;
        const SoftParts m = subtract(subtract(add(multiply(pa, pb), pc), pd), pe);
        ASSERT_EQ(text(packed(m)), text(((a * b + c) - d) - e));
        const SoftParts t = divide(subtract(pa, pb), subtract(subtract(pc, pd), pe), ok);
        const SoftExtended den = (c - d) - e;
        ASSERT_EQ(ok, !soft::is_zero(den));
        if (ok) {
            ASSERT_EQ(text(packed(t)), text((a - b) / den));
        }
        const SoftParts depth = add(add(multiply(pa, pb), multiply(pc, pd)), pe);
        ASSERT_EQ(text(packed(depth)), text((a * b + c * d) + e));
    }
}

// A value as a chain holds it and as SoftExtended does, made by the same
// operations.
struct Made {
    SoftParts parts;
    SoftExtended value;
};

Made made(ChainOperation op, Made a, Made b)
{
    bool ok = true;
    return Made{chained(op, a.parts, b.parts, ok), general(op, a.value, b.value)};
}

Made taken_apart(SoftExtended x)
{
    bool ok = true;
    const Made m{soft::parts_of(x, ok), x};
    EXPECT_TRUE(ok) << text(x);
    return m;
}

Made negated_made(Made x)
{
    return Made{soft::negated(x.parts), -x.value};
}

// A sum tells a zero from a number by its exponent alone, far below every
// number's: zeros of every making (taken apart, read from a double's bits,
// a cancellation, products and quotients of zeros and of numbers at the
// ends of the range, sums of zeros, a narrowing) as operands of every
// operation, with numbers as large and as small as a stage makes them (the
// products of two inputs at the ends of what parts_of accepts, and those
// near a double's smallest, where a zero with the exponent of a double's
// zero would lie) and with each other, both ways round: SoftExtended's
// bits, signs of zeros included.
TEST(SoftChain, ZerosOfEveryMakingAsOperandsOfEveryOperation)
{
    using Op = ChainOperation;
    const int LIMIT = soft::CHAIN_EXPONENT_LIMIT;
    auto number = [](uint64_t m, int unbiased, bool negative) {
        return taken_apart(SoftExtended{
            m, uint16_t((EXTENDED_BIAS + unbiased) | (negative ? EXTENDED_SIGN : 0))});
    };
    const Made plus_zero = taken_apart(SoftExtended{0, 0});
    const Made minus_zero = taken_apart(SoftExtended{0, EXTENDED_SIGN});
    const Made top = number(~uint64_t(0), LIMIT, false);
    const Made bottom = number(EXTENDED_INTEGER_BIT, -LIMIT, true);
    const Made one = number(EXTENDED_INTEGER_BIT, 0, false);
    std::vector<Made> numbers = {
        one, top, bottom, number(0xC000'0000'0000'0001, -3, true), made(Op::MULTIPLY, top, top),
        made(Op::MULTIPLY, bottom, bottom), made(Op::MULTIPLY, top, bottom),
        made(Op::DIVIDE, bottom, top),
    };
    for (const int unbiased : {-1022, -1023, -1030, -1086, -1090})
        numbers.push_back(number(0xF000'0000'0000'0001, unbiased, unbiased % 2));
    std::mt19937_64 rng(20261228);
    for (int i = 0; i < 200; ++i)
        numbers.push_back(number(rng() | EXTENDED_INTEGER_BIT, int(rng() % (2 * LIMIT + 1)) - LIMIT,
                                 rng() % 2));
    const Made cancelled = made(Op::SUBTRACT, numbers[3], numbers[3]);
    std::vector<Made> zeros = {
        plus_zero,
        minus_zero,
        Made{soft::parts_of_double_bits(0), SoftExtended{0, 0}},
        Made{soft::parts_of_double_bits(DOUBLE_SIGN), SoftExtended{0, EXTENDED_SIGN}},
        cancelled,
        made(Op::ADD, numbers[3], negated_made(numbers[3])),
        made(Op::ADD, plus_zero, minus_zero),
        made(Op::ADD, minus_zero, minus_zero),
        made(Op::MULTIPLY, minus_zero, top),
        made(Op::MULTIPLY, made(Op::MULTIPLY, plus_zero, top), top),
        made(Op::MULTIPLY, plus_zero, bottom),
        made(Op::MULTIPLY, made(Op::MULTIPLY, minus_zero, bottom), bottom),
        made(Op::MULTIPLY, minus_zero, minus_zero),
        made(Op::MULTIPLY, made(Op::MULTIPLY, cancelled, minus_zero), plus_zero),
        made(Op::MULTIPLY, made(Op::MULTIPLY, cancelled, top), top),
        made(Op::DIVIDE, minus_zero, bottom),
        made(Op::DIVIDE, made(Op::DIVIDE, plus_zero, bottom), bottom),
        made(Op::DIVIDE, plus_zero, top),
        made(Op::ADD, made(Op::MULTIPLY, plus_zero, plus_zero), minus_zero),
    };
    {
        uint64_t bits;
        bool ordinary;
        const soft::SoftExact exact_zero{0, 0, zeros[9].parts.exponent, EXTENDED_SIGN};
        const SoftParts p = soft::narrowed_parts(exact_zero, bits, ordinary);
        EXPECT_TRUE(ordinary);
        EXPECT_EQ(bits, 0u);
        zeros.push_back(Made{p, SoftExtended{0, 0}});
    }
    for (const Made& z : zeros) ASSERT_TRUE(soft::is_zero(soft::packed(z.parts))) << text(z.value);
    const Op ops[] = {Op::ADD, Op::SUBTRACT, Op::MULTIPLY, Op::DIVIDE};
    auto expect_same = [&](Op op, const Made& a, const Made& b) {
        bool ok = true;
        const SoftParts r = chained(op, a.parts, b.parts, ok);
        ASSERT_EQ(ok, !(op == Op::DIVIDE && soft::is_zero(b.value)));
        if (ok) {
            ASSERT_EQ(text(soft::packed(r)), text(general(op, a.value, b.value)))
                << int(op) << ": " << text(a.value) << ", " << text(b.value);
        }
    };
    for (const Made& z : zeros) {
        for (const Op op : ops) {
            for (const Made& n : numbers) {
                expect_same(op, z, n);
                expect_same(op, n, z);
            }
            for (const Made& other : zeros) {
                expect_same(op, z, other);
            }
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
// narrowed values are kept), and the narrowing straight from the fields,
// against the one through the double cut to 53 bits: around both ends of the
// 6-byte range, with the roundings' carries and ties.
TEST(SoftChain, WidensDoublesAndNarrowsAsThroughADouble)
{
    const double values[] = {0.0,    -0.0,   1.0,     -1.5,          0x1.fffffffffffffp+1023,
                             0x1p-1022, 3.25e-200, -7.0e150, 0x1.23456789abcp-127};
    for (const double v : values) {
        const uint64_t bits = std::bit_cast<uint64_t>(v);
        const SoftParts p = soft::parts_of_double_bits(bits);
        EXPECT_EQ(text(soft::packed(p)), text(SoftExtended(v))) << v;
    }
    std::mt19937_64 rng(20261225);
    const int ends[] = {-129, 127, 0};
    for (int i = 0; i < 1'000'000; ++i) {
        uint64_t m = rng() | EXTENDED_INTEGER_BIT;
        if (rng() % 4 == 0) m |= ~uint64_t(0) << 24;  // the top 40 bits all ones
        if (rng() % 4 == 0) m = (m & ~uint64_t(0xFFFFFF)) | uint64_t(1) << 23;  // a tie
        const int unbiased = ends[rng() % 3] + int(rng() % 5) - 2;
        const SoftExtended x = rng() % 64 == 0
                                   ? SoftExtended{0, uint16_t(rng() & EXTENDED_SIGN)}
                                   : SoftExtended{m, uint16_t((EXTENDED_BIAS + unbiased) |
                                                              (rng() & EXTENDED_SIGN))};
        bool ok = true;
        uint64_t direct, through;
        const bool direct_ok = soft::narrowed_bits(soft::parts_of(x, ok), direct);
        const bool through_ok = finish_rounded_narrowing(Round53{truncated_double(x), 0.0}, through);
        ASSERT_EQ(direct_ok, through_ok) << text(x);
        if (direct_ok) {
            ASSERT_EQ(direct, through) << text(x);
        }
    }
}

// A stage's last result is narrowed before its rounding to 64 bits, both
// roundings in one addition: the same bits, ordinariness and value taken
// apart as the rounding followed by the narrowing, where the 64-bit rounding
// carries out of the significand (all ones), carries into the 40 bits kept,
// makes or breaks a tie of the store rule, and at the ends of the range.
TEST(SoftChain, NarrowsAnExactResultAsItsRoundingThenTheStoreRule)
{
    std::mt19937_64 rng(20261227);
    const uint64_t los[] = {0, soft::HALF - 1, soft::HALF, soft::HALF + 1, ~uint64_t(0), 1};
    const uint64_t low24[] = {0xFFFFFF, 0x7FFFFF, 0x800000, 0x7FFFFE, 0, 0xFFFFFE};
    const int ends[] = {-129, 127, 0};
    for (int i = 0; i < 1'000'000; ++i) {
        uint64_t hi = rng() | EXTENDED_INTEGER_BIT;
        if (rng() % 4 == 0) hi |= ~uint64_t(0) << 24;  // the top 40 bits all ones
        if (rng() % 2 == 0) hi = (hi & ~uint64_t(0xFFFFFF)) | low24[rng() % 6];
        const uint64_t lo = rng() % 2 ? los[rng() % 6] : rng();
        const int unbiased = ends[rng() % 3] + int(rng() % 5) - 2;
        const uint16_t sign = uint16_t(rng() & EXTENDED_SIGN);
        const soft::SoftExact x = rng() % 64 == 0
                                      ? soft::SoftExact{0, 0, 0, sign}
                                      : soft::SoftExact{hi, lo, EXTENDED_BIAS + unbiased, sign};
        uint64_t fused, sequential;
        bool fused_ok;
        const SoftParts p = soft::narrowed_parts(x, fused, fused_ok);
        const bool sequential_ok = soft::narrowed_bits(soft::rounded(x), sequential);
        ASSERT_EQ(fused_ok, sequential_ok) << std::hex << hi << " " << lo << " " << unbiased;
        if (!fused_ok) continue;
        ASSERT_EQ(fused, sequential) << std::hex << hi << " " << lo << " " << unbiased;
        ASSERT_EQ(text(soft::packed(p)), text(soft::packed(soft::parts_of_double_bits(fused))))
            << std::hex << hi << " " << lo << " " << unbiased;
    }
}

}  // namespace
}  // namespace rv
