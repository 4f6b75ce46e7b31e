// The double-width integer steps on 32-bit pieces and halves against the
// compiler's 128-bit arithmetic: the operands at the ends of the pieces, every
// shift count, the divisors that make a digit's estimate too large, and many
// random operands of every size; and the 64-bit halves that stand for the
// 128-bit type where a compiler has none, against the compiler's type.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "scene/wide_int.h"

namespace rv {
namespace {

// Only a compiler with the 128-bit type has the reference these compare with;
// the 32-bit builds run the format's own tests and the golden demos on them.
#if defined(__SIZEOF_INT128__)

constexpr uint64_t ALL = ~uint64_t(0);

// Values around the pieces' boundaries: 0, 1, 2^32 - 1, 2^32, 2^63, the top.
std::vector<uint64_t> edge_values()
{
    std::vector<uint64_t> v;
    for (const uint64_t base : {uint64_t(0), uint64_t(1) << 31, uint64_t(1) << 32, uint64_t(1) << 63, ALL}) {
        for (const int64_t step : {-2, -1, 0, 1, 2}) v.push_back(base + uint64_t(step));
    }
    for (int k = 0; k < 64; ++k) {
        v.push_back(uint64_t(1) << k);
        v.push_back(ALL >> k);
        v.push_back(ALL << k);
    }
    v.push_back(0x8000'0000'FFFF'FFFF);  // the smallest top digit with the largest low one
    v.push_back(0xFFFF'FFFF'0000'0001);
    v.push_back(0x0000'0001'FFFF'FFFF);
    return v;
}

// Either the random word, or it cut to a random number of bits, so that
// small operands and every divisor shift come often.
uint64_t random_operand(std::mt19937_64& rng)
{
    const uint64_t x = rng();
    const unsigned bits = unsigned(rng() % 65);
    if (rng() % 2 != 0 || bits == 64) return x;
    // A shift by the word's width would be undefined: no bits is zero.
    return bits == 0 ? 0 : x >> (64 - bits);
}

void expect_product(uint64_t a, uint64_t b)
{
    const uint128 want = uint128(a) * b;
    const uint128 got = wide::multiply_by_pieces(a, b);
    ASSERT_TRUE(got == want) << std::hex << a << " * " << b;
    ASSERT_TRUE(multiply_64x64(a, b) == want) << std::hex << a << " * " << b;
    const uint64_t upper = b & ~wide::LOW_32;
    ASSERT_TRUE(multiply_64x64_by_upper(a, upper) == uint128(a) * upper) << std::hex << a << " * " << upper;
}

void expect_quotient(uint64_t hi, uint64_t lo, uint64_t d)
{
    const uint128 n = uint128(hi) << 64 | lo;
    const uint64_t want_q = uint64_t(n / d), want_r = uint64_t(n % d);
    uint64_t r = ~want_r;
    ASSERT_EQ(wide::divide_by_pieces(hi, lo, d, r), want_q) << std::hex << hi << ":" << lo << " / " << d;
    ASSERT_EQ(r, want_r) << std::hex << hi << ":" << lo << " / " << d;
    r = ~want_r;
    ASSERT_EQ(divide_128_by_64(n, d, r), want_q) << std::hex << hi << ":" << lo << " / " << d;
    ASSERT_EQ(r, want_r) << std::hex << hi << ":" << lo << " / " << d;
    // A normalised divisor also divides by its reciprocal, and as a shared one.
    if (d >> 63 == 0) return;
    r = ~want_r;
    ASSERT_EQ(wide::divide_by_reciprocal(hi, lo, d, wide::reciprocal_of(d), r), want_q)
        << std::hex << hi << ":" << lo << " / " << d;
    ASSERT_EQ(r, want_r) << std::hex << hi << ":" << lo << " / " << d;
    r = ~want_r;
    ASSERT_EQ(divide_by_shared(hi, lo, shared_divisor(d), r), want_q)
        << std::hex << hi << ":" << lo << " / " << d;
    ASSERT_EQ(r, want_r) << std::hex << hi << ":" << lo << " / " << d;
}

// The largest high words below the divisor and a few arbitrary ones.
void expect_quotients_under(uint64_t d, uint64_t lo, std::mt19937_64& rng)
{
    for (const uint64_t hi : {uint64_t(0), d - 1, d / 2, d >> 32, rng() % d}) expect_quotient(hi, lo, d);
}

TEST(WideInt, MultipliesEdgeOperandsExactly)
{
    const std::vector<uint64_t> edges = edge_values();
    for (const uint64_t a : edges)
        for (const uint64_t b : edges) expect_product(a, b);
}

TEST(WideInt, MultipliesRandomOperandsExactly)
{
    std::mt19937_64 rng(64);
    for (int i = 0; i < 1'000'000; ++i) expect_product(random_operand(rng), random_operand(rng));
}

TEST(WideInt, ShiftsLeftByEveryCount)
{
    std::mt19937_64 rng(32);
    const std::vector<uint64_t> edges = edge_values();
    for (int i = 0; i < 2000; ++i) {
        const uint128 x = uint128(i < 1000 ? edges[size_t(i) % edges.size()] : rng()) << 64 |
                          (i < 1000 ? edges[size_t(i / 7) % edges.size()] : rng());
        for (int n = 0; n < 128; ++n) ASSERT_TRUE(shift_left_128(x, n) == x << n) << n;
        ASSERT_TRUE(shift_left_128_by_bit(x, 0) == x);
        ASSERT_TRUE(shift_left_128_by_bit(x, 1) == x << 1);
    }
}

TEST(WideInt, DividesEdgeOperandsExactly)
{
    std::mt19937_64 rng(128);
    const std::vector<uint64_t> edges = edge_values();
    for (const uint64_t d : edges) {
        if (d == 0) continue;
        for (const uint64_t lo : edges) expect_quotients_under(d, lo, rng);
    }
}

TEST(WideInt, DividesRandomOperandsExactly)
{
    std::mt19937_64 rng(256);
    for (int i = 0; i < 1'000'000; ++i) {
        uint64_t d = random_operand(rng);
        if (d == 0) d = 1;
        expect_quotient(rng() % d, random_operand(rng), d);
    }
}

// Quotients whose digits lie next to the estimate's corrections: the divisor's
// top digit small against its low one, shifted to every size, and the
// dividend q * d + r with r just above 0 or just below d (it always fits).
TEST(WideInt, DividesNearTheDigitEstimatesCorrections)
{
    std::mt19937_64 rng(512);
    for (int i = 0; i < 200'000; ++i) {
        const uint64_t top = uint64_t(1) << 63 | (rng() % 16) << 32 | ((ALL >> 32) - rng() % 16);
        const uint64_t d = top >> (rng() % 64);
        const uint64_t q = rng() >> (rng() % 64), near = rng() % 4 % d;
        const uint64_t r = rng() % 2 != 0 ? near : d - 1 - near;
        const uint128 n = uint128(q) * d + r;
        expect_quotient(uint64_t(n >> 64), uint64_t(n), d);
    }
}

// The reciprocal's own edges: the normalised divisors at both ends and
// random ones, its value against the compiler's division, and dividends
// q * d + r whose estimate takes each correction (r just above 0, just below
// d), with the high word at its largest.
TEST(WideInt, DividesByTheReciprocalOfNormalisedDivisors)
{
    std::mt19937_64 rng(2048);
    const uint64_t top = uint64_t(1) << 63;
    std::vector<uint64_t> divisors = {top, top + 1, top + 2, ALL, ALL - 1, ALL - 2,
                                      top | (ALL >> 32), top | (ALL << 32 >> 1)};
    for (int i = 0; i < 20'000; ++i) divisors.push_back(top | rng());
    for (const uint64_t d : divisors) {
        const uint128 want = ~uint128(0) / d - (uint128(1) << 64);
        ASSERT_TRUE(wide::reciprocal_of(d) == uint64_t(want)) << std::hex << d;
        for (const uint64_t near : {uint64_t(0), uint64_t(1), uint64_t(2)}) {
            for (const uint64_t r : {near, d - 1 - near}) {
                const uint64_t q = rng() >> (rng() % 64);
                const uint128 n = uint128(q) * d + r;
                expect_quotient(uint64_t(n >> 64), uint64_t(n), d);
            }
        }
        expect_quotient(d - 1, ALL, d);
        expect_quotient(d - 1, 0, d);
        expect_quotient(0, rng(), d);
    }
}

using Native = unsigned __int128;

Native native(wide::Halves128 x) { return Native(x.hi) << 64 | x.lo; }
wide::Halves128 halves(Native x) { return wide::Halves128::halves(uint64_t(x >> 64), uint64_t(x)); }

TEST(WideInt, HalvesComputeAsTheCompilersType)
{
    std::mt19937_64 rng(1024);
    const std::vector<uint64_t> edges = edge_values();
    const auto pick = [&](int i) { return i < 4000 ? edges[size_t(i * 7 + i / 13) % edges.size()] : random_operand(rng); };
    for (int i = 0; i < 20'000; ++i) {
        const Native a = Native(pick(i)) << 64 | pick(i + 1), b = Native(pick(i + 2)) << 64 | pick(i + 3);
        const wide::Halves128 x = halves(a), y = halves(b);
        ASSERT_EQ(native(x + y), a + b);
        ASSERT_EQ(native(x - y), a - b);
        ASSERT_EQ(native(x * y), a * b);
        ASSERT_EQ(native(x | y), a | b);
        ASSERT_EQ(native(x & y), a & b);
        ASSERT_EQ(native(x ^ y), a ^ b);
        ASSERT_EQ(native(~x), ~a);
        ASSERT_EQ(x < y, a < b);
        ASSERT_EQ(x == y, a == b);
        ASSERT_EQ(x == x, true);
        ASSERT_EQ(bool(x), a != 0);
        ASSERT_EQ(uint64_t(x), uint64_t(a));
        const int n = int(rng() % 128);
        ASSERT_EQ(native(x << n), a << n) << n;
        ASSERT_EQ(native(x >> n), a >> n) << n;
    }
    for (const int64_t v : {int64_t(0), int64_t(1), int64_t(-1), int64_t(-2), INT64_MIN, INT64_MAX})
        EXPECT_EQ(native(wide::Halves128(v)), Native(v)) << v;
    EXPECT_EQ(native(wide::Halves128(true)), Native(1));
}

#else
TEST(WideInt, NeedsTheCompilers128BitTypeToCompareWith)
{
    GTEST_SKIP() << "this compiler has no 128-bit integer type to compare the pieces with";
}
#endif

}  // namespace
}  // namespace rv
