// The row stages' vector lanes against the scalar chains, which are the
// reference: a million operand sets for each of the sum, the difference,
// the product and the quotient, rounded and narrowed, and a million exact
// results for the finishing alone. Every lane the vectors take gives the
// scalar bits; the lanes refuse nothing of the common case (a sum or
// difference whose exact result lies within 63 binades of the larger
// operand, a zero among its operands or not; a product or quotient of two
// numbers; a narrowing to an ordinary value that stays in its binade), and a
// table of what lies outside it is refused.
//
// The operands are drawn so that each case the vectors select on comes up
// thousands of times: every exponent difference 0 to 63 and some beyond,
// sums carried a binade up, differences cancelled by every count of bits
// and to below the last place, exact ties of the rounding with hi odd and
// even, roundings carried out of 64 bits, products either side of 2^127,
// quotients either side of 1 and exact ones, significands at the ends of
// their binade, values either side of the narrowing's range, zeros; in
// groups whose signs all agree, all differ, or are mixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>

#include "raster/span_lanes.h"
#include "scene/soft_chain.h"

#if ROOMVIEW_SOFT_WORKING_FORMAT && ROOMVIEW_LANES

namespace rv {
namespace {

constexpr int CALLS = 125'000;  // of eight lanes: a million operand sets
constexpr int LANES = LANE_GROUP;
constexpr uint64_t TOP = EXTENDED_INTEGER_BIT;
constexpr uint64_t ALL_ONES = ~uint64_t(0);
constexpr int32_t LOWEST = EXTENDED_BIAS - soft::CHAIN_EXPONENT_LIMIT;
constexpr int32_t HIGHEST = EXTENDED_BIAS + soft::CHAIN_EXPONENT_LIMIT;
constexpr SoftParts ZERO{0, 0, 0};

// m / 2^63 * 2^power, of the sign given.
SoftParts number(uint64_t m, int32_t power, bool negative = false)
{
    return SoftParts{m, EXTENDED_BIAS + power, negative ? EXTENDED_SIGN : uint16_t(0)};
}

bool same(SoftParts a, SoftParts b)
{
    return a.m == b.m && a.exponent == b.exponent && a.sign == b.sign;
}

std::string text(SoftParts x)
{
    char s[64];
    std::snprintf(s, sizeof s, "%c%016llX e%+d", x.sign ? '-' : '+',
                  static_cast<unsigned long long>(x.m), int(x.exponent) - EXTENDED_BIAS);
    return s;
}

std::string text(const soft::SoftExact& x)
{
    char s[80];
    std::snprintf(s, sizeof s, "%c%016llX:%016llX e%+d", x.sign ? '-' : '+',
                  static_cast<unsigned long long>(x.hi), static_cast<unsigned long long>(x.lo),
                  int(x.exponent) - EXTENDED_BIAS);
    return s;
}

// The exact result a scalar operation hands to its finisher, kept.
struct Kept {
    soft::SoftExact& x;

    SoftParts operator()(uint16_t sign, int32_t exponent, uint64_t hi, uint64_t lo) const
    {
        x = soft::SoftExact{hi, lo, exponent, sign};
        return SoftParts{};
    }
};

template <typename Out>
SoftParts scalar(LaneOperation op, SoftParts a, SoftParts b, Out out)
{
    bool ok = true;  // cleared by a zero divisor, which the lanes refuse
    switch (op) {
    case LaneOperation::ADD: return soft::add_then(a, b, out);
    case LaneOperation::SUBTRACT: return soft::subtract_then(a, b, out);
    case LaneOperation::MULTIPLY: return soft::multiply_then(a, b, out);
    case LaneOperation::DIVIDE: break;
    }
    return soft::divide_then(a, b, ok, out);
}

// The reference's result of one set: its parts, and when narrowed its bits
// and whether the value was ordinary.
struct Reference {
    SoftParts parts;
    uint64_t bits = 0;
    bool ordinary = true;
};

Reference finished(bool narrow, const soft::SoftExact& x)
{
    Reference r;
    r.parts = narrow ? soft::narrowed_parts(x, r.bits, r.ordinary) : soft::rounded(x);
    return r;
}

// Whether a lane's result matches the reference; the reason when not.
std::string mismatch(bool narrow, const Reference& want, SoftParts parts, uint64_t bits)
{
    if (narrow && !want.ordinary) return "taken though the value is not ordinary";
    if (!same(parts, want.parts)) return "parts " + text(parts) + ", want " + text(want.parts);
    if (narrow && bits != want.bits) {
        char s[80];
        std::snprintf(s, sizeof s, "bits %016llX, want %016llX",
                      static_cast<unsigned long long>(bits),
                      static_cast<unsigned long long>(want.bits));
        return s;
    }
    return "";
}

// A finished result that stays in the exact result's binade: the rounding
// carries out of neither 64 bits nor, narrowed, out of 40.
bool stays_in_binade(const soft::SoftExact& x, const Reference& r)
{
    return r.parts.exponent == x.exponent;
}

// Failures reported one by one up to a bound, then only counted.
struct Failures {
    int count = 0;

    void operator()(const std::string& what)
    {
        if (++count <= 10) ADD_FAILURE() << what;
    }
    ~Failures() { EXPECT_EQ(count, 0) << "lanes that differ from the scalar chains"; }
};

// How often a case came up among the lanes compared, each required to come
// up at least MIN_CASES times so that the comparison covers it.
constexpr int MIN_CASES = 100;

struct Cases {
    std::array<int, 64> apart{};      // exponents d apart, d 0..63
    std::array<int, 64> cancelled{};  // a difference k binades below the larger, k 1..63
    int carried = 0;                  // a sum one binade up
    int far_apart = 0;                // two numbers 64 to 127 binades apart
    int farther = 0;                  // 128 or more
    int with_zero = 0;                // a zero and a number
    int tie_even = 0, tie_odd = 0;    // exactly half a unit below hi, even or odd
    int rounded_out = 0;              // the rounding carries out of 64 bits
    int product_low = 0;              // product of significands below 2^127
    int product_high = 0;             // and at or above it
    int quotient_low = 0;             // a's significand below b's
    int quotient_high = 0;            // and at or above it
    int quotient_exact = 0;           // no rest
    int not_ordinary = 0;             // a narrowing outside the range, refused

    void count_rounding(const soft::SoftExact& x, const Reference& r)
    {
        if (x.lo == soft::HALF) ++(x.hi & 1 ? tie_odd : tie_even);
        if (x.hi != 0 && r.parts.exponent == x.exponent + 1 && r.parts.m == TOP) ++rounded_out;
    }
};

void expect_often(int count, const char* what)
{
    EXPECT_GE(count, MIN_CASES) << what;
}

// Operands drawn for the cases above, seeded: the same million every run.
class Operands {
public:
    explicit Operands(uint64_t seed) : rng_(seed) {}

    uint64_t below(uint64_t n) { return rng_() % n; }
    bool one_in(uint64_t n) { return below(n) == 0; }
    uint16_t sign() { return one_in(2) ? EXTENDED_SIGN : 0; }

    // m's top bit set, its lowest set bit at t, the bits between random.
    uint64_t lowest_bit_at(int t)
    {
        return ((rng_() | TOP) & ~((uint64_t(1) << t) - 1)) | uint64_t(1) << t;
    }

    uint64_t significand()
    {
        switch (below(6)) {
        case 0: return ALL_ONES - below(3);              // carries
        case 1: return lowest_bit_at(int(below(64)));    // a run of trailing zeros
        case 2: return TOP | rng_() >> (1 + below(63));  // a run of zeros under the top
        default: return TOP | rng_();
        }
    }

    // Mostly where a narrowing is ordinary, some near and past its range's
    // ends, some anywhere the chains accept.
    int32_t exponent(int32_t spread)
    {
        switch (below(8)) {
        case 0: return LOWEST + int32_t(below(HIGHEST - LOWEST + 1));
        case 1:
        case 2: return EXTENDED_BIAS - 140 + int32_t(below(281));
        default: return EXTENDED_BIAS - spread + int32_t(below(2 * spread + 1));
        }
    }

    // Two operands of a sum or difference: the larger and the smaller, in
    // either order. differ: whether the operation subtracts magnitudes.
    std::array<SoftParts, 2> for_addition(LaneOperation op, bool differ)
    {
        uint64_t big = significand(), small = significand();
        int d = int(below(64));
        switch (below(8)) {
        case 0:  // a few units apart
            d = 0;
            small = big + (below(9) - 4);  // wrapping: -4 to +4
            if (small < TOP || (small < big) != (small + 4 < big + 4)) small = big;
            break;
        case 1: {  // cancelling by k bits, in one binade or across two
            const int k = 1 + int(below(63));
            if (one_in(2)) {
                d = 0;
                const uint64_t delta = (rng_() | TOP) >> k;
                small = big - delta >= TOP        ? big - delta
                        : big <= ALL_ONES - delta ? big + delta
                                                  : big;
            } else {
                d = 1;
                big = TOP + (rng_() >> k);
                small = ALL_ONES - (rng_() >> (1 + below(63)));
            }
            break;
        }
        case 2:  // the bits below big's last place exactly a half
            d = 1 + int(below(63));
            small = lowest_bit_at(d - 1);
            break;
        case 3:  // big + (small >> d) all ones, a half or more below
            d = 1 + int(below(63));
            small = TOP | rng_() | uint64_t(1) << (d - 1);
            big = ALL_ONES - (small >> d);
            break;
        case 4: d = 64 + int(below(3)) * int(1 + below(100)); break;  // far apart
        default: break;
        }
        int32_t e = exponent(60);
        if (e - d < LOWEST) e = LOWEST + d;
        const uint16_t s = sign();
        const uint16_t flip = op == LaneOperation::SUBTRACT ? EXTENDED_SIGN : 0;
        std::array<SoftParts, 2> ab{
            SoftParts{big, e, s},
            SoftParts{small, e - d, uint16_t(s ^ flip ^ (differ ? EXTENDED_SIGN : 0))}};
        if (one_in(2)) std::swap(ab[0], ab[1]);
        return with_zeros(ab);
    }

    std::array<SoftParts, 2> for_product()
    {
        uint64_t a = significand(), b = significand();
        switch (below(4)) {
        case 0: {  // the product's lowest set bit where the rounding sees a half
            const int ta = int(below(63));
            a = lowest_bit_at(ta);
            b = lowest_bit_at(std::min(63, 62 - ta + int(below(2))));
            break;
        }
        case 1: {  // either side of 2^127
            a = TOP | rng_() | 1;
            const uint64_t q = uint64_t(((uint128(1) << 127) - 1) / a);
            b = q + (below(5) - 2);  // wrapping: -2 to +2
            if (b < TOP) b = q;
            break;
        }
        default: break;
        }
        const int32_t spread = one_in(8) ? soft::CHAIN_EXPONENT_LIMIT / 2 : 70;
        const int32_t ea = exponent(spread), eb = exponent(spread);
        // Within the chains' range either way: centred on the bias.
        return with_zeros({SoftParts{a, clamped(ea), sign()}, SoftParts{b, clamped(eb), sign()}});
    }

    std::array<SoftParts, 2> for_quotient()
    {
        uint64_t a = significand(), b = significand();
        switch (below(4)) {
        case 0: {  // a quotient of few bits, exact: x * y / x
            const uint64_t x = rng_() >> 32 | 1, y = rng_() >> (32 + below(32)) | 1;
            a = normalised(x * y);
            b = normalised(x);
            break;
        }
        case 1:                      // a few units apart, either way: quotients next to 1
            a = b + (below(9) - 4);  // wrapping: -4 to +4
            if (a < TOP || (a < b) != (a + 4 < b + 4)) a = b;
            break;
        default: break;
        }
        const int32_t spread = one_in(8) ? soft::CHAIN_EXPONENT_LIMIT / 2 : 70;
        return with_zeros({SoftParts{a, clamped(exponent(spread)), sign()},
                           SoftParts{b, clamped(exponent(spread)), sign()}});
    }

    soft::SoftExact exact()
    {
        if (one_in(20)) return soft::SoftExact{0, 0, 0, sign()};
        uint64_t hi = significand();
        if (one_in(6)) hi |= ~((uint64_t(1) << 23) - 1);  // the 40-bit rounding carries
        uint64_t lo = rng_();
        switch (below(5)) {
        case 0: lo = soft::HALF; break;
        case 1: lo = soft::HALF + below(3) - 1; break;
        case 2: lo = 0; break;
        default: break;
        }
        const int32_t e = one_in(4) ? EXTENDED_BIAS - 8400 + int32_t(below(16801)) : exponent(120);
        return soft::SoftExact{hi, lo, e, sign()};
    }

private:
    static uint64_t normalised(uint64_t m) { return m << std::countl_zero(m); }

    static int32_t clamped(int32_t e) { return std::max(LOWEST, std::min(HIGHEST, e)); }

    std::array<SoftParts, 2> with_zeros(std::array<SoftParts, 2> ab)
    {
        if (one_in(32)) ab[below(2)] = SoftParts{0, 0, sign()};
        return ab;
    }

    std::mt19937_64 rng_;
};

struct Variant {
    LaneOperation op;
    bool narrow;
    const char* name;
};

class LanesAgainstChains : public ::testing::TestWithParam<Variant> {};

// Every lane taken gives the scalar operation's parts and bits; no lane of
// the common case is refused.
TEST_P(LanesAgainstChains, AMillionOperandSets)
{
    if (!lanes_supported()) GTEST_SKIP() << "this processor has no AVX-512";
    const auto [op, narrow, name] = GetParam();
    Operands draw(0x5EED'0000u + unsigned(op) * 2 + narrow);
    Failures fail;
    Cases cases;
    int wrongly_refused = 0, taken = 0;
    for (int call = 0; call < CALLS; ++call) {
        // Groups whose operations all add magnitudes, all subtract them, or mixed.
        const uint64_t mode = draw.below(3);
        SoftParts a[LANES], b[LANES], out[LANES];
        uint64_t bits[LANES];
        for (int i = 0; i < LANES; ++i) {
            const bool differ = mode == 2 ? draw.one_in(2) : mode == 1;
            const auto ab = op == LaneOperation::MULTIPLY ? draw.for_product()
                            : op == LaneOperation::DIVIDE ? draw.for_quotient()
                                                          : draw.for_addition(op, differ);
            a[i] = ab[0];
            b[i] = ab[1];
        }
        const uint8_t refused = lanes_operation(op, narrow, a, b, out, bits);
        for (int i = 0; i < LANES; ++i) {
            soft::SoftExact x{};
            scalar(op, a[i], b[i], Kept{x});
            Reference want;
            want.parts = narrow ? scalar(op, a[i], b[i], soft::Narrowing{want.bits, want.ordinary})
                                : scalar(op, a[i], b[i], soft::Rounding{});
            const int32_t big_e = std::max(a[i].exponent, b[i].exponent);
            const int32_t apart = big_e - std::min(a[i].exponent, b[i].exponent);
            const bool numbers = a[i].m != 0 && b[i].m != 0;
            const bool additive = op == LaneOperation::ADD || op == LaneOperation::SUBTRACT;
            const bool common = (additive ? x.hi != 0 && x.exponent > big_e - 64 : numbers) &&
                                (!narrow || (want.ordinary && stays_in_binade(x, want)));
            const auto operands = [&] {
                return std::string(name) + " lane " + std::to_string(i) + " of " + text(a[i]) +
                       " and " + text(b[i]) + ": ";
            };
            if (narrow && numbers && !want.ordinary) ++cases.not_ordinary;
            if (refused >> i & 1) {
                if (common && ++wrongly_refused <= 10)
                    ADD_FAILURE() << operands() << "refused, in the common case";
                continue;
            }
            ++taken;
            const std::string wrong = mismatch(narrow, want, out[i], bits[i]);
            if (!wrong.empty()) fail(operands() + wrong);
            cases.count_rounding(x, want);
            if (op == LaneOperation::MULTIPLY) {
                ++(uint128(a[i].m) * b[i].m >> 127 ? cases.product_high : cases.product_low);
            } else if (op == LaneOperation::DIVIDE) {
                ++(a[i].m >= b[i].m ? cases.quotient_high : cases.quotient_low);
                if (x.lo == 0) ++cases.quotient_exact;
            } else if (!numbers) {
                if (a[i].m != 0 || b[i].m != 0) ++cases.with_zero;
            } else if (apart >= 64) {
                ++(apart < 128 ? cases.far_apart : cases.farther);
            } else {
                ++cases.apart[apart];
                if (x.exponent == big_e + 1) ++cases.carried;
                if (x.exponent < big_e && big_e - x.exponent < 64)
                    ++cases.cancelled[big_e - x.exponent];
            }
        }
    }
    EXPECT_EQ(wrongly_refused, 0) << "common-case lanes refused";
    EXPECT_GE(taken, CALLS * LANES / 4) << "lanes taken";
    // A quotient's rest is never exactly a half, nor rounds it out of 64
    // bits. A narrowing that carries out of its bits is refused; only the
    // rounding alone shows its carry.
    if (op != LaneOperation::DIVIDE) {
        expect_often(cases.tie_even, "ties, hi even");
        expect_often(cases.tie_odd, "ties, hi odd");
        if (!narrow) expect_often(cases.rounded_out, "roundings carried out of 64 bits");
    }
    if (narrow) expect_often(cases.not_ordinary, "narrowings out of the range");
    if (op == LaneOperation::MULTIPLY) {
        expect_often(cases.product_low, "products below 2^127");
        expect_often(cases.product_high, "products at or above 2^127");
        return;
    }
    if (op == LaneOperation::DIVIDE) {
        expect_often(cases.quotient_low, "quotients below 1");
        expect_often(cases.quotient_high, "quotients of 1 or more");
        expect_often(cases.quotient_exact, "exact quotients");
        return;
    }
    for (int d = 0; d < 64; ++d)
        expect_often(cases.apart[d], ("exponents apart by " + std::to_string(d)).c_str());
    for (int k = 1; k < 64; ++k)
        expect_often(cases.cancelled[k], ("cancelled by " + std::to_string(k)).c_str());
    if (op == LaneOperation::ADD) expect_often(cases.carried, "sums a binade up");
    expect_often(cases.far_apart, "numbers 64 to 127 binades apart");
    expect_often(cases.farther, "numbers 128 or more binades apart");
    expect_often(cases.with_zero, "a zero and a number");
}

INSTANTIATE_TEST_SUITE_P(
    SpanLanes, LanesAgainstChains,
    ::testing::Values(Variant{LaneOperation::ADD, false, "AddRounded"},
                      Variant{LaneOperation::ADD, true, "AddNarrowed"},
                      Variant{LaneOperation::SUBTRACT, false, "SubtractRounded"},
                      Variant{LaneOperation::SUBTRACT, true, "SubtractNarrowed"},
                      Variant{LaneOperation::MULTIPLY, false, "MultiplyRounded"},
                      Variant{LaneOperation::MULTIPLY, true, "MultiplyNarrowed"},
                      Variant{LaneOperation::DIVIDE, false, "DivideRounded"},
                      Variant{LaneOperation::DIVIDE, true, "DivideNarrowed"}),
    [](const auto& info) { return std::string(info.param.name); });

// The finishing alone, on exact results of every kind: as soft::rounded
// (never refused) and soft::narrowed_parts (refused only outside the
// range or carried out of the binade).
TEST(SpanLanes, FinishingAMillionExactResults)
{
    if (!lanes_supported()) GTEST_SKIP() << "this processor has no AVX-512";
    for (const bool narrow : {false, true}) {
        SCOPED_TRACE(narrow ? "narrowed" : "rounded");
        Operands draw(0xF1'0000u + narrow);
        Failures fail;
        Cases cases;
        int wrongly_refused = 0;
        for (int call = 0; call < CALLS; ++call) {
            soft::SoftExact x[LANES];
            for (auto& e : x) e = draw.exact();
            SoftParts out[LANES];
            uint64_t bits[LANES];
            const uint8_t refused = lanes_finish(narrow, x, out, bits);
            for (int i = 0; i < LANES; ++i) {
                const Reference want = finished(narrow, x[i]);
                const auto what = [&] {
                    return "lane " + std::to_string(i) + " of " + text(x[i]) + ": ";
                };
                if (narrow && !want.ordinary) ++cases.not_ordinary;
                if (refused >> i & 1) {
                    const bool common = !narrow || (want.ordinary && stays_in_binade(x[i], want));
                    if (common && ++wrongly_refused <= 10) ADD_FAILURE() << what() << "refused";
                    continue;
                }
                const std::string wrong = mismatch(narrow, want, out[i], bits[i]);
                if (!wrong.empty()) fail(what() + wrong);
                cases.count_rounding(x[i], want);
            }
        }
        EXPECT_EQ(wrongly_refused, 0) << "common-case lanes refused";
        expect_often(cases.tie_even, "ties, hi even");
        expect_often(cases.tie_odd, "ties, hi odd");
        if (!narrow) expect_often(cases.rounded_out, "roundings carried out of 64 bits");
        if (narrow) expect_often(cases.not_ordinary, "narrowings out of the range");
    }
}

// Each case of the table in each lane, among seven lanes of the common case
// (1.5 and 1.25 of the same operation): exactly its lane refused, or none.
struct Edge {
    const char* name;
    LaneOperation op;
    bool narrow;
    SoftParts a, b;
    bool refused;
};

const Edge EDGES[] = {
    {"zero plus a number", LaneOperation::ADD, false, ZERO, number(TOP, 0), false},
    {"a number plus zero", LaneOperation::ADD, true, number(TOP, 3), ZERO, false},
    {"a number minus zero", LaneOperation::SUBTRACT, false, number(TOP, 0), ZERO, false},
    {"zero times a number", LaneOperation::MULTIPLY, false, ZERO, number(TOP, 0), true},
    {"a number times zero", LaneOperation::MULTIPLY, true, number(ALL_ONES, 5), ZERO, true},
    {"64 binades apart", LaneOperation::ADD, false, number(TOP, 0), number(TOP, -64), false},
    {"64 binades apart, the smaller first", LaneOperation::SUBTRACT, false, number(TOP, -64),
     number(ALL_ONES, 0), false},
    // (Narrowed, these two would carry out of the 40 bits, which is refused.)
    {"100 binades apart", LaneOperation::SUBTRACT, false, number(TOP, 0), number(TOP, -100), false},
    {"200 binades apart, differing", LaneOperation::ADD, false, number(TOP, 0),
     number(ALL_ONES, -200, true), false},
    // Exactly between 1 - 2^-64 and 1 but for the smaller one's last bit,
    // which falls below both halves.
    {"1 - (2^-65 + 2^-128): the bit that falls off decides", LaneOperation::SUBTRACT, false,
     number(TOP, 0), number(TOP | 1, -65), false},
    {"zero plus zero", LaneOperation::ADD, false, ZERO, ZERO, false},
    {"zero minus zero", LaneOperation::SUBTRACT, false, ZERO, ZERO, true},
    {"x - x", LaneOperation::SUBTRACT, false, number(0xC000'0000'0000'0000u, 0),
     number(0xC000'0000'0000'0000u, 0), true},
    {"x + -x", LaneOperation::ADD, true, number(ALL_ONES, 7), number(ALL_ONES, 7, true), true},
    {"1 - (1 - 2^-64): below the larger's last place", LaneOperation::SUBTRACT, false,
     number(TOP, 0), number(ALL_ONES, -1), true},
    {"2^-100 * 2^-100 narrowed", LaneOperation::MULTIPLY, true, number(TOP, -100),
     number(TOP, -100), true},
    {"2^100 * 2^100 narrowed", LaneOperation::MULTIPLY, true, number(TOP, 100), number(TOP, 100),
     true},
    {"(2 - 2^-40) narrowed to 2", LaneOperation::ADD, true, number(ALL_ONES << 24, 0),
     number(TOP, -40), true},
    {"zero divided by a number", LaneOperation::DIVIDE, false, ZERO, number(TOP, 0), true},
    {"a number divided by zero", LaneOperation::DIVIDE, true, number(TOP, 0), ZERO, true},
    {"2^100 / 2^-100 narrowed", LaneOperation::DIVIDE, true, number(TOP, 100), number(TOP, -100),
     true},
    {"63 binades apart", LaneOperation::ADD, false, number(TOP, 0), number(ALL_ONES, -63), false},
    {"63 binades apart, differing", LaneOperation::SUBTRACT, true,
     number(0xC000'0000'0000'0000u, 0), number(ALL_ONES, -63), false},
    {"cancelled to the last place", LaneOperation::SUBTRACT, false, number(TOP + 1, 0),
     number(TOP, 0), false},
    {"x + x", LaneOperation::ADD, false, number(ALL_ONES, 0), number(ALL_ONES, 0), false},
    {"2^-100 * 2^-100", LaneOperation::MULTIPLY, false, number(TOP, -100), number(TOP, -100),
     false},
    {"(2 - 2^-63) / 1", LaneOperation::DIVIDE, false, number(ALL_ONES, 0), number(TOP, 0), false},
    {"1 / (2 - 2^-63)", LaneOperation::DIVIDE, false, number(TOP, 0), number(ALL_ONES, 0), false},
    {"x / x", LaneOperation::DIVIDE, true, number(ALL_ONES - 2, 9), number(ALL_ONES - 2, 9), false},
    {"(2 - 2^-62) + 1.5 * 2^-63 rounded to 2", LaneOperation::ADD, false, number(ALL_ONES - 1, 0),
     number(0xC000'0000'0000'0000u, -63), false},
};

TEST(SpanLanes, RefuseExactlyTheUncommonCases)
{
    if (!lanes_supported()) GTEST_SKIP() << "this processor has no AVX-512";
    for (const Edge& e : EDGES) {
        SCOPED_TRACE(e.name);
        // Signs that agree and that differ around the case, both.
        for (const bool filler_differs : {false, true}) {
            for (int lane = 0; lane < LANES; ++lane) {
                SoftParts a[LANES], b[LANES], out[LANES];
                uint64_t bits[LANES];
                for (int i = 0; i < LANES; ++i) {
                    a[i] = number(0xC000'0000'0000'0000u, 2);
                    b[i] = number(0xA000'0000'0000'0000u, 2, filler_differs);
                }
                a[lane] = e.a;
                b[lane] = e.b;
                const uint8_t refused = lanes_operation(e.op, e.narrow, a, b, out, bits);
                EXPECT_EQ(refused, e.refused ? 1u << lane : 0u) << "lane " << lane;
                for (int i = 0; i < LANES; ++i) {
                    if (refused >> i & 1) continue;
                    Reference want;
                    want.parts = e.narrow ? scalar(e.op, a[i], b[i],
                                                   soft::Narrowing{want.bits, want.ordinary})
                                          : scalar(e.op, a[i], b[i], soft::Rounding{});
                    EXPECT_EQ(mismatch(e.narrow, want, out[i], bits[i]), "") << "lane " << i;
                }
            }
        }
    }
}

// The same of the finishing: values out of the narrowing's range or carried
// into the next binade by its rounding.
TEST(SpanLanes, FinishingRefusesOutsideTheRange)
{
    if (!lanes_supported()) GTEST_SKIP() << "this processor has no AVX-512";
    struct Case {
        const char* name;
        soft::SoftExact x;
        bool refused;
    };
    const Case cases[] = {
        {"2^-200", {TOP, 0, EXTENDED_BIAS - 200, 0}, true},
        {"-2^200", {TOP, 0, EXTENDED_BIAS + 200, EXTENDED_SIGN}, true},
        {"(2 - 2^-40) into 2", {ALL_ONES << 23, 0, EXTENDED_BIAS, 0}, true},
        {"(2 - 2^-64) into 2", {ALL_ONES, soft::HALF, EXTENDED_BIAS, 0}, true},
        {"2^-100", {TOP, 0, EXTENDED_BIAS - 100, 0}, false},
        {"-1.5 + a half",
         {0xC000'0000'0000'0000u, soft::HALF, EXTENDED_BIAS, EXTENDED_SIGN},
         false},
        {"zero", {0, 0, 0, EXTENDED_SIGN}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int lane = 0; lane < LANES; ++lane) {
            soft::SoftExact x[LANES];
            for (auto& e : x) e = soft::SoftExact{0xA000'0000'0000'0000u, 1, EXTENDED_BIAS + 3, 0};
            x[lane] = c.x;
            SoftParts out[LANES];
            uint64_t bits[LANES];
            EXPECT_EQ(lanes_finish(true, x, out, bits), c.refused ? 1u << lane : 0u)
                << "lane " << lane;
            EXPECT_EQ(lanes_finish(false, x, out, bits), 0u) << "lane " << lane << ", rounded";
            for (int i = 0; i < LANES; ++i)
                EXPECT_TRUE(same(out[i], soft::rounded(x[i])))
                    << "lane " << i << ": " << text(out[i]);
        }
    }
}

}  // namespace
}  // namespace rv

#endif
