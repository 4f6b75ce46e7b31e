// The register narrowing and the double conversions against the exact store
// rule and widening: crafted ties, carries, binade edges and range limits,
// then many random working values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "scene/real48.h"
#include "scene/real48_fast.h"
#include "support/extended_helpers.h"

namespace rv {

using test::make_extended;
using test::scaled;
using test::abs_of;
using test::is_finite;
namespace {

double double_of_real48(Real48 v) { return double_of_packed(packed_of_real48(v)); }

// A working value from its sign, unbiased exponent and 64-bit significand.
extended make_extended(bool negative, int exponent, uint64_t significand)
{
    extended x = 0;
    const uint16_t se = uint16_t((negative ? 0x8000 : 0) | (exponent + 16383));
    std::memcpy(&x, &significand, 8);
    std::memcpy(reinterpret_cast<char*>(&x) + 8, &se, 2);
    return x;
}

constexpr uint64_t TOP = uint64_t(1) << 63;
constexpr uint64_t HALF_40 = uint64_t(1) << 23;  // the first bit the store drops

// What the exact store gives: its bytes, or the error it raises.
struct Stored {
    bool failed;
    Real48 value;
};

Stored exact_store(extended x)
{
    try {
        return Stored{false, N(x)};
    } catch (const RuntimeError&) {
        return Stored{true, Real48{}};
    }
}

// The two register narrowings: the 40-bit split, and the double with its
// remainder.
using Narrowing = bool (*)(extended x, uint64_t& bits);

bool narrow_split(extended x, uint64_t& bits)
{
    return finish_narrowing(split40(x), bits);
}

bool narrow_rounded(extended x, uint64_t& bits)
{
    return finish_rounded_narrowing(round53(x), bits);
}

#if !ROOMVIEW_SOFT_WORKING_FORMAT
// The x87 stages' narrowing: the double alone, the value again where the
// double is a midpoint.
bool narrow_off_midpoints(extended x, uint64_t& bits)
{
    const double d = double(x);
    uint64_t unusual = 0;
    finish_narrowings(&d, &bits, &unusual, 1, [&](int) { return x; });
    return unusual == 0;
}
#endif

// The narrowings through a double.
std::vector<Narrowing> rounded_narrowings()
{
#if ROOMVIEW_SOFT_WORKING_FORMAT
    return {narrow_rounded};
#else
    return {narrow_rounded, narrow_off_midpoints};
#endif
}

// The narrowing through a double is for values that are zero, not finite or
// at least 2^-960 in magnitude.
bool rounded_applies(extended x)
{
    return x == 0 || !is_finite(x) || abs_of(x) >= 0x1p-960;
}

// A register narrowing agrees with the store whenever it calls a value
// ordinary, and calls every value ordinary whose store succeeds with a result
// of 2^-127 or more (or zero from a zero).
::testing::AssertionResult narrowing_matches(extended x, Narrowing narrow)
{
    const Stored ref = exact_store(x);
    uint64_t bits = 0;
    const bool ok = narrow(x, bits);
    if (ok) {
        if (ref.failed) return ::testing::AssertionFailure() << "store fails, narrowing does not";
        if (!(real48_of_bits(bits) == ref.value))
            return ::testing::AssertionFailure() << "bytes differ";
        if (double_of_bits(bits) != double_of_real48(ref.value))
            return ::testing::AssertionFailure() << "value differs";
        return ::testing::AssertionSuccess();
    }
    // Left to the exact store: only a failing store or a result below 2^-127.
    if (!ref.failed && abs_of(W(ref.value)) >= 0x1p-127)
        return ::testing::AssertionFailure() << "ordinary value not finished";
    return ::testing::AssertionSuccess();
}

TEST(Real48FastTest, CraftedValuesNarrowAsTheStoreRule)
{
    struct Case {
        const char* what;
        extended x;
    };
    const Case cases[] = {
        {"zero", 0.0},
        {"negative zero", -0.0},
        {"one", 1.0},
        {"tie above one", make_extended(false, 0, TOP | HALF_40)},
        {"negative tie above one", make_extended(true, 0, TOP | HALF_40)},
        {"just below a tie", make_extended(false, 0, TOP | (HALF_40 - 1))},
        {"just above a tie", make_extended(false, 0, TOP | (HALF_40 + 1))},
        {"negative, just below a tie", make_extended(true, 2, TOP | (HALF_40 - 1))},
        {"negative, just above a tie", make_extended(true, 2, TOP | (HALF_40 + 1))},
        {"a double's half unit below a tie", make_extended(false, 1, TOP | (HALF_40 - 0x400))},
        {"a double's half unit above a tie", make_extended(false, 1, TOP | (HALF_40 + 0x400))},
        {"tie with odd 40th bit", make_extended(false, 3, TOP | (uint64_t(1) << 24) | HALF_40)},
        {"tie with even 40th bit", make_extended(false, 3, TOP | (uint64_t(2) << 24) | HALF_40)},
        {"carry into the exponent", make_extended(false, 5, ~uint64_t(0))},
        {"tie carrying into the exponent", make_extended(false, 5, ~uint64_t(0) << 23)},
        {"tie just below a power of two", make_extended(true, -7, ~uint64_t(0) << 23)},
        {"one third", extended(1.0) / 3.0},
        {"a tenth", extended(1.0) / 10.0},
        {"smallest Real48", 0x1p-128},
        {"half the smallest", 0x1p-129},
        {"just below the smallest", make_extended(false, -129, ~uint64_t(0))},
        {"in the lowest binade", make_extended(false, -128, TOP | 12345)},
        {"bottom of the ordinary range", 0x1p-127},
        {"largest Real48", make_extended(false, 126, ~uint64_t(0) << 24)},
        {"rounds up to 2^127", make_extended(false, 126, ~uint64_t(0))},
        {"2^127", 0x1p127},
        {"far beyond", 0x1p1000},
        {"extended denormal", make_extended(false, -16383, 1)},
        {"infinity", std::numeric_limits<extended>::infinity()},
        {"not a number", std::numeric_limits<extended>::quiet_NaN()},
    };
    ASSERT_TRUE(set_working_precision());
    for (const Case& c : cases) {
        EXPECT_TRUE(narrowing_matches(c.x, narrow_split)) << c.what;
        if (rounded_applies(c.x)) {
            for (const Narrowing narrow : rounded_narrowings())
                EXPECT_TRUE(narrowing_matches(c.x, narrow)) << c.what;
        }
    }
}

TEST(Real48FastTest, RandomWorkingValuesNarrowAsTheStoreRule)
{
    ASSERT_TRUE(set_working_precision());
    std::mt19937_64 rng(99);
    std::uniform_int_distribution<int> exponent(-135, 135);
    int ties = 0;
    for (int i = 0; i < 1'000'000; ++i) {
        uint64_t m = rng() | TOP;
        // One in four with the 24 dropped bits a tie, or one away from it.
        switch (rng() % 8) {
        case 0: m = (m & ~uint64_t(0xFFFFFF)) | HALF_40; ++ties; break;
        case 1: m = (m & ~uint64_t(0xFFFFFF)) | (HALF_40 - 1); break;
        default: break;
        }
        const extended x = make_extended(rng() & 1, exponent(rng), m);
        ASSERT_TRUE(narrowing_matches(x, narrow_split)) << i;
        for (const Narrowing narrow : rounded_narrowings())
            ASSERT_TRUE(narrowing_matches(x, narrow)) << i;
    }
    EXPECT_GT(ties, 100000);
}

#if !ROOMVIEW_SOFT_WORKING_FORMAT
// A row as the x87 stages narrow it: midpoints of either side among ordinary
// values and values for the exact store, some already marked. The marks found
// stay, and a value is marked exactly when the store must judge it.
TEST(Real48FastTest, ARowsNarrowingsKeepTheirMarksAndMarkOnlyWhatTheStoreJudges)
{
    ASSERT_TRUE(set_working_precision());
    const uint64_t below_tie = TOP | (HALF_40 - 1), above_tie = TOP | HALF_40 | 1;
    // Just below the midpoint above the largest Real48: its double is that
    // midpoint, yet it stores as the largest value.
    const extended below_top_midpoint = make_extended(false, 126, (~uint64_t(0) << 23) - 1);
    const std::vector<extended> values = {
        1.0, make_extended(false, 0, below_tie), make_extended(true, 4, below_tie),
        make_extended(false, -3, above_tie), make_extended(false, 9, TOP | HALF_40),
        below_top_midpoint, 0x1p127, 0x1p-129, 0.0, extended(1) / 3,
        std::numeric_limits<extended>::infinity(), make_extended(true, -40, below_tie)};
    const int n = int(values.size());
    std::vector<double> d(n);
    std::vector<uint64_t> bits(n), unusual(n);
    for (int i = 0; i < n; ++i) {
        d[i] = double(values[i]);
        unusual[i] = i % 3 == 0 ? 1 : 0;
    }
    finish_narrowings(d.data(), bits.data(), unusual.data(), n, [&](int i) { return values[i]; });
    for (int i = 0; i < n; ++i) {
        const Stored ref = exact_store(values[i]);
        const bool zero = ref.value == Real48{};
        const bool store_judges = ref.failed || (zero && values[i] != 0) ||
                                  (!zero && abs_of(W(ref.value)) < 0x1p-127);
        EXPECT_EQ(unusual[i], (i % 3 == 0 || store_judges) ? 1u : 0u) << i;
        if (!store_judges) {
            EXPECT_TRUE(real48_of_bits(bits[i]) == ref.value) << i;
        }
    }
}
#endif

TEST(Real48FastTest, ResultsOfArithmeticNarrowAsTheStoreRule)
{
    // Sums and products of 6-byte values, where ties come from exactness.
    ASSERT_TRUE(set_working_precision());
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(-8, 8);
    for (int i = 0; i < 300'000; ++i) {
        const extended a = W(N(u(rng))), b = W(N(u(rng)));
        const extended c = W(N(scaled(u(rng), int(rng() % 60) - 30)));
        std::vector<Narrowing> narrowings = rounded_narrowings();
        narrowings.push_back(narrow_split);
        for (const Narrowing narrow : narrowings) {
            ASSERT_TRUE(narrowing_matches(a + b, narrow)) << i;
            ASSERT_TRUE(narrowing_matches(a * b + c, narrow)) << i;
            ASSERT_TRUE(narrowing_matches(a / (b == 0 ? 1 : b), narrow)) << i;
        }
    }
}

TEST(Real48FastTest, ExactDoublesNarrowAsTheStoreRule)
{
    // The texel coordinates: a 6-byte value times 10, exact in a double.
    ASSERT_TRUE(set_working_precision());
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> u(-400, 400);
    for (int i = 0; i < 300'000; ++i) {
        const Real48 s = N(i % 3 == 0 ? std::round(u(rng) * 8) / 8 : u(rng));
        uint64_t bits;
        ASSERT_TRUE(narrow_exact_double(double_of_real48(s) * 10.0, bits));
        ASSERT_TRUE(real48_of_bits(bits) == N(W(s) * 10.0)) << i;
    }
    uint64_t bits;
    EXPECT_FALSE(narrow_exact_double(0x1p127, bits));
    EXPECT_TRUE(narrow_exact_double(0.0, bits));
    EXPECT_EQ(bits, 0u);
}

TEST(Real48FastTest, PackedAndDoubleFormsRoundTrip)
{
    // Every exponent byte, random fractions and both signs; a zero exponent
    // reads as zero whatever the other bytes hold.
    std::mt19937_64 rng(3);
    for (int e = 0; e < 256; ++e)
        for (int k = 0; k < 200; ++k) {
            uint64_t packed = (rng() & 0xFFFF'FFFF'FF00) | uint64_t(e);
            const Real48 r = real48_of_packed(packed);
            ASSERT_TRUE(packed_of_real48(r) == packed);
            const double d = double_of_real48(r);
            ASSERT_EQ(extended(d), W(r)) << e;
            const uint64_t bits = std::bit_cast<uint64_t>(d);
            if (e == 0) {
                ASSERT_EQ(d, 0.0);
                ASSERT_TRUE(real48_of_bits(bits) == Real48{});
            } else {
                ASSERT_TRUE(real48_of_bits(bits) == r) << e;
            }
        }
}

}  // namespace
}  // namespace rv
