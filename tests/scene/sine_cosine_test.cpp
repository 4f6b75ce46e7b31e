// The sine and cosine against MPFR's correctly rounded ones at 64 bits.
#include "scene/sine_cosine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <stdint.h>
#include <mpfr.h>

#include "geometry/view.h"
#include "scene/sine_tables.h"
#include "shell/controls.h"
#include "support/sine_cosine_digest.h"

namespace rv {
namespace {

constexpr int BIAS = 16383;

// MPFR's sine or cosine of an 80-bit image, rounded to 64 bits, to nearest.
struct Mpfr {
    mpfr_t x, y;
    Mpfr()
    {
        mpfr_init2(x, 64);
        mpfr_init2(y, 64);
    }
    ~Mpfr()
    {
        mpfr_clear(x);
        mpfr_clear(y);
    }
    Mpfr(const Mpfr&) = delete;
    Mpfr& operator=(const Mpfr&) = delete;

    void load(ExtendedBits a)
    {
        const int e = (a.sign_exponent & 0x7FFF) - BIAS;
        mpfr_set_uj_2exp(x, a.significand, e - 63, MPFR_RNDN);  // exact
        if (a.sign_exponent & 0x8000) mpfr_neg(x, x, MPFR_RNDN);
    }

    ExtendedBits image_of_y()
    {
        if (mpfr_zero_p(y)) return {0, uint16_t(mpfr_signbit(y) ? 0x8000 : 0)};
        const bool negative = mpfr_signbit(y);
        const long e = mpfr_get_exp(y) - 1;  // y = 1.f 2^e
        mpfr_abs(y, y, MPFR_RNDN);
        mpfr_mul_2si(y, y, 63 - e, MPFR_RNDN);
        const uint64_t significand = mpfr_get_uj(y, MPFR_RNDN);
        return {significand, uint16_t((negative ? 0x8000 : 0) | (e + BIAS))};
    }

    ExtendedBits sin(ExtendedBits a)
    {
        load(a);
        mpfr_sin(y, x, MPFR_RNDN);
        return image_of_y();
    }

    ExtendedBits cos(ExtendedBits a)
    {
        load(a);
        mpfr_cos(y, x, MPFR_RNDN);
        return image_of_y();
    }
};

std::string show(ExtendedBits a)
{
    char s[40];
    std::snprintf(s, sizeof s, "%04X:%016llX", unsigned(a.sign_exponent),
                  static_cast<unsigned long long>(a.significand));
    return s;
}

ExtendedBits widened(Real48 r) { return to_ext_bits(W(r)); }

// Checks one argument, counting failures rather than stopping, so that a
// fault shows how many arguments it touches.
struct Checker {
    Mpfr mpfr;
    int failures = 0;

    void check(ExtendedBits a)
    {
        const ExtendedBits want_sin = mpfr.sin(a), want_cos = mpfr.cos(a);
        const SineCosine got = sin_cos_bits(a);
        const ExtendedBits got_sin = got.sin_v, got_cos = got.cos_v;
        if (got_sin == want_sin && got_cos == want_cos) return;
        if (++failures <= 10)
            ADD_FAILURE() << "argument " << show(a) << ": sin " << show(got_sin) << " want "
                          << show(want_sin) << ", cos " << show(got_cos) << " want "
                          << show(want_cos);
    }
};

// The angles the arrow keys reach from 0: each turn one working-format
// addition or subtraction of the turn step, narrowed when stored.
std::vector<Real48> reachable_angles(int steps)
{
    std::vector<Real48> angles;
    const Real48 zero{};
    angles.push_back(zero);
    for (bool subtract : {false, true}) {
        Real48 a = zero;
        for (int i = 0; i < steps; ++i) {
            a = subtract ? N(W(a) - TURN_STEP) : N(W(a) + TURN_STEP);
            angles.push_back(a);
        }
    }
    return angles;
}

TEST(SineCosine, EveryAngleTwentyThousandTurnsEitherWayFromZero)
{
    const std::vector<Real48> angles = reachable_angles(20000);
    ASSERT_EQ(angles.size(), 40001u);
    // The far ends are thousands of radians out.
    ASSERT_GT(W(angles[20000]), 1745.0);
    ASSERT_LT(W(angles[40000]), -1745.0);
    Checker c;
    for (const Real48& a : angles) c.check(widened(a));
    EXPECT_EQ(c.failures, 0);
}

// A random 6-byte real: any exponent byte but zero, any fraction, any sign.
Real48 random_real48(std::mt19937_64& rng)
{
    Real48 r;
    const uint64_t bits = rng();
    for (int i = 0; i < 6; ++i) r.b[i] = uint8_t(bits >> (8 * i));
    if (r.b[0] == 0) r.b[0] = uint8_t(1 + (bits >> 56) % 255);
    return r;
}

TEST(SineCosine, AMillionRandomSixByteRealsOverTheWholeExponentRange)
{
    std::mt19937_64 rng(20261222);
    Checker c;
    for (int i = 0; i < 1000000; ++i) c.check(widened(random_real48(rng)));
    EXPECT_EQ(c.failures, 0);
}

// The camera asks for the same angles frame after frame, and each answer is
// kept for the next asks: a few arguments asked again and again, in any order,
// among their neighbours of the other sign, the next binades and the next
// significands, each of which must still get its own value.
TEST(SineCosine, ArgumentsAskedAgainAmongTheirNeighbours)
{
    std::mt19937_64 rng(20261226);
    std::vector<ExtendedBits> asked;
    for (int i = 0; i < 6; ++i) {
        const ExtendedBits a = widened(random_real48(rng));
        asked.push_back(a);
        asked.push_back(ExtendedBits{a.significand, uint16_t(a.sign_exponent ^ 0x8000)});
        asked.push_back(ExtendedBits{a.significand, uint16_t(a.sign_exponent + 1)});
        asked.push_back(ExtendedBits{a.significand + 1, a.sign_exponent});
    }
    Checker c;
    for (int i = 0; i < 20000; ++i) {
        // Runs of one argument, then of another, as frames that turn and stop.
        const ExtendedBits a = asked[rng() % asked.size()];
        for (int k = int(rng() % 3); k >= 0; --k) c.check(a);
    }
    EXPECT_EQ(c.failures, 0);
}

// Arguments next to multiples of pi/2 lose most of their leading bits in the
// reduction: the 80-bit and the 6-byte values on either side of k pi/2, for k
// up to far beyond the 6-byte range, and the 80-bit range's largest values.
TEST(SineCosine, ArgumentsNextToMultiplesOfHalfPi)
{
    std::vector<ExtendedBits> args;
    mpfr_t pi, t;
    mpfr_init2(pi, 20000);
    mpfr_init2(t, 20000);
    mpfr_const_pi(pi, MPFR_RNDN);
    mpfr_t near;
    for (int bits : {64, 40}) {
        mpfr_init2(near, bits);
        for (int exponent = 0; exponent <= 16000; exponent += exponent < 200 ? 1 : 97) {
            // k = 2^exponent + 1 and 3 2^exponent.
            for (int form = 0; form < 2; ++form) {
                mpfr_set_ui_2exp(t, form == 0 ? 1 : 3, exponent, MPFR_RNDN);
                if (form == 0) mpfr_add_ui(t, t, 1, MPFR_RNDN);
                mpfr_mul(t, t, pi, MPFR_RNDN);
                mpfr_div_2ui(t, t, 1, MPFR_RNDN);
                mpfr_set(near, t, MPFR_RNDD);
                for (int side = 0; side < 2; ++side) {
                    if (side == 1) mpfr_nextabove(near);
                    const long e = mpfr_get_exp(near) - 1;
                    if (e + BIAS >= 0x7FFF) continue;
                    mpfr_t s;
                    mpfr_init2(s, 64);
                    mpfr_mul_2si(s, near, 63 - e, MPFR_RNDN);
                    args.push_back({mpfr_get_uj(s, MPFR_RNDN), uint16_t(e + BIAS)});
                    mpfr_clear(s);
                }
            }
        }
        mpfr_clear(near);
    }
    mpfr_clears(pi, t, static_cast<mpfr_ptr>(nullptr));
    args.push_back({~uint64_t(0), 0x7FFE});
    args.push_back({~uint64_t(0), 0xFFFE});
    ASSERT_GT(args.size(), 1000u);
    Checker c;
    for (ExtendedBits a : args) c.check(a);
    EXPECT_EQ(c.failures, 0);
}

// Every evaluation width that decides must give MPFR's result: the wider ones
// otherwise run only for the rare arguments the first cannot settle.
TEST(SineCosine, EveryWidthThatDecidesAgrees)
{
    std::mt19937_64 rng(7);
    Mpfr mpfr;
    int failures = 0;
    for (int i = 0; i < 3000; ++i) {
        const ExtendedBits a = widened(random_real48(rng));
        const ExtendedBits want_sin = mpfr.sin(a), want_cos = mpfr.cos(a);
        for (int width : {3, 6, 12}) {
            const SineCosineTrial t = sine_cosine_trial(a, width);
            EXPECT_TRUE(t.sin_decided && t.cos_decided) << show(a) << " width " << width;
            if ((t.sin_v == want_sin && t.cos_v == want_cos) || ++failures > 10) continue;
            ADD_FAILURE() << show(a) << " width " << width << ": " << show(t.sin_v) << " "
                          << show(t.cos_v) << " want " << show(want_sin) << " "
                          << show(want_cos);
        }
    }
    EXPECT_EQ(failures, 0);
}

// cos 2^-32 = 1 - 2^-65 + 2^-128/24 - ...: the midpoint below 1 plus less
// than 2^-132. 128 fraction bits cannot tell which side; 192 can.
TEST(SineCosine, ResultNearAMidpointNeedsTheWiderEvaluation)
{
    const ExtendedBits x = {uint64_t(1) << 63, uint16_t(BIAS - 32)};
    EXPECT_FALSE(sine_cosine_trial(x, 2).cos_decided);
    const SineCosineTrial wide = sine_cosine_trial(x, 3);
    EXPECT_TRUE(wide.cos_decided);
    const ExtendedBits one = {uint64_t(1) << 63, uint16_t(BIAS)};
    EXPECT_EQ(show(wide.cos_v), show(one));
    EXPECT_EQ(show(cos_bits(x)), show(one));
    Mpfr mpfr;
    EXPECT_EQ(show(mpfr.cos(x)), show(one));
}

TEST(SineCosine, SmallArgumentsZeroAndNonNumbers)
{
    Checker c;
    for (int e = -16382; e < 0; e += e < -40 ? 257 : 1)
        for (uint64_t m : {uint64_t(1) << 63, ~uint64_t(0), 0xB504F333F9DE6484u}) {
            c.check({m, uint16_t(e + BIAS)});
            c.check({m, uint16_t(0x8000 | (e + BIAS))});
        }
    EXPECT_EQ(c.failures, 0);

    const ExtendedBits zero = {0, 0}, minus_zero = {0, 0x8000};
    const ExtendedBits one = {uint64_t(1) << 63, uint16_t(BIAS)};
    EXPECT_EQ(show(sin_bits(zero)), show(zero));
    EXPECT_EQ(show(sin_bits(minus_zero)), show(minus_zero));
    EXPECT_EQ(show(cos_bits(minus_zero)), show(one));
    const ExtendedBits nan = {0xC000000000000000u, 0xFFFF};
    for (ExtendedBits odd :
         {ExtendedBits{uint64_t(1) << 63, 0x7FFF}, ExtendedBits{0xC000000000000000u, 0x7FFF},
          ExtendedBits{0x4000000000000000u, 0x3FFF}}) {
        EXPECT_EQ(show(sin_bits(odd)), show(nan));
        EXPECT_EQ(show(cos_bits(odd)), show(nan));
    }
}

// The tables are the truncated bits of 2/pi and pi/2.
TEST(SineCosine, TablesAreTheBitsOfTwoOverPiAndHalfPi)
{
    mpfr_t v;
    mpfr_init2(v, 64 * TWO_OVER_PI_WORDS + 128);
    struct Table {
        const uint64_t* words;
        int count;
        bool two_over_pi;
    };
    for (const Table& t : {Table{TWO_OVER_PI_BITS, TWO_OVER_PI_WORDS, true},
                           Table{PI_OVER_2_BITS, PI_OVER_2_WORDS, false}}) {
        mpfr_const_pi(v, MPFR_RNDN);
        if (t.two_over_pi)
            mpfr_ui_div(v, 2, v, MPFR_RNDN);
        else
            mpfr_div_2ui(v, v, 1, MPFR_RNDN);
        mpfr_frac(v, v, MPFR_RNDN);
        for (int i = 0; i < t.count; ++i) {
            mpfr_mul_2ui(v, v, 64, MPFR_RNDN);
            const uint64_t word = mpfr_get_uj(v, MPFR_RNDZ);
            ASSERT_EQ(t.words[i], word) << (t.two_over_pi ? "2/pi" : "pi/2") << " word " << i;
            mpfr_frac(v, v, MPFR_RNDN);
        }
    }
    mpfr_clear(v);
}

// The fingerprint that builds without MPFR check their sine and cosine
// against is that of MPFR's values.
TEST(SineCosine, DigestIsThatOfTheCorrectlyRoundedValues)
{
    Mpfr mpfr;
    uint64_t h = test::FNV1A64_OFFSET;
    for (const Real48& a : test::digest_arguments()) {
        const ExtendedBits x = widened(a);
        h = test::digest_add(test::digest_add(h, mpfr.sin(x)), mpfr.cos(x));
    }
    char hex[20];
    std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(h));
    EXPECT_EQ(h, test::SINE_COSINE_DIGEST) << "MPFR's digest is 0x" << hex;
}

// The view volume's tangent: the 6-byte pi/3 widened, its sine over its
// cosine in the working format, narrowed.
TEST(SineCosine, TangentOfTheSixBytePiOverThree)
{
    const ExtendedBits a = widened(PI_OVER_3);
    Mpfr mpfr;
    const ExtendedBits s = mpfr.sin(a), c = mpfr.cos(a);
    EXPECT_EQ(show(sin_bits(a)), show(s));
    EXPECT_EQ(show(cos_bits(a)), show(c));
    EXPECT_EQ(tangent(PI_OVER_3), N(from_ext_bits(s) / from_ext_bits(c)));
}

}  // namespace
}  // namespace rv
