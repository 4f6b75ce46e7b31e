// clock_report_test.cpp - the clock, the frame rate and the report line's
// exponent form
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "pc/pc.h"
#include "shell/clock_report.h"
#include "scene/program_state.h"
#include "support/scripted_frontend.h"
#include "support/extended_helpers.h"
#include "support/real48_bytes.h"

namespace rv {
namespace {

using test::bytes;


std::string formatted(Real48 r)
{
    char out[24];
    std::memset(out, '#', sizeof out);
    format_real_default(r, out);
    EXPECT_EQ(out[23], '\0');
    return std::string(out, 23);
}

class ClockTest : public ::testing::Test {
protected:
    test::ScriptedFrontend frontend;
    std::unique_ptr<Pc> pc = std::make_unique<Pc>();
    void SetUp() override
    {
        pc->frontend = &frontend;
        pc_attach(pc.get());
    }
    void TearDown() override { pc_attach(nullptr); }

    extended clock_at(TimeOfDay t)
    {
        frontend.time_queue = {t};
        return W(clock_hundredths());
    }
};

// ---- the clock ----

TEST_F(ClockTest, HundredthsSinceMidnight)
{
    frontend.time_queue = {{0, 0, 0, 0}};
    Real48 midnight = clock_hundredths();
    EXPECT_EQ(std::memcmp(&midnight, "\0\0\0\0\0\0", 6), 0);
    struct Case {
        TimeOfDay t;
        extended want;
    } cases[] = {
        {{23, 59, 59, 99}, 8639999}, {{12, 34, 56, 78}, 4529678}, {{0, 0, 0, 1}, 1},
        {{0, 0, 1, 0}, 100},         {{0, 1, 0, 0}, 6000},        {{1, 0, 0, 0}, 360000},
    };
    for (const auto& c : cases) EXPECT_EQ(clock_at(c.t), c.want) << int(c.t.hour);
    EXPECT_EQ(frontend.time_calls, 7);  // one reading per call
}

// ---- the rate ----

struct RateCase {
    const char* name;
    int frames;
    TimeOfDay start, end;
    const char* printed;
};

TEST_F(ClockTest, RateIsFramesPerSecondStoredAndPrinted)
{
    const RateCase cases[] = {
        {"10 in 800", 10, {12, 0, 0, 0}, {12, 0, 8, 0}, " 1.25000000000000E+0000"},
        {"1 in 1000", 1, {12, 0, 0, 0}, {12, 0, 10, 0}, " 1.00000000000023E-0001"},
        {"2 in 300", 2, {12, 0, 0, 0}, {12, 0, 3, 0}, " 6.66666666666970E-0001"},
        {"across an hour", 7200, {9, 59, 0, 0}, {10, 1, 0, 0}, " 6.00000000000000E+0001"},
        // The clock restarted at midnight: a day is added to the difference.
        {"across midnight", 4, {23, 59, 59, 0}, {0, 0, 1, 0}, " 2.00000000000000E+0000"},
        {"from the last tick", 1, {23, 59, 59, 99}, {0, 0, 0, 0}, " 1.00000000000000E+0002"},
        // Less than one tick counts as one hundredth.
        {"no tick", 3, {8, 30, 0, 50}, {8, 30, 0, 50}, " 3.00000000000000E+0002"},
    };
    for (const RateCase& c : cases) {
        frontend.time_queue = {c.start, c.end};
        start_time = clock_hundredths();
        frame_count = int32_to_real48(c.frames);
        compute_frame_rate();
        EXPECT_EQ(formatted(frame_count), c.printed) << c.name;
        EXPECT_GT(W(frame_count), 0.0) << c.name;
    }
}

TEST_F(ClockTest, StoredRateIsTheNarrowedQuotient)
{
    frontend.time_queue = {{12, 0, 0, 0}, {12, 0, 3, 0}};
    start_time = clock_hundredths();
    frame_count = int32_to_real48(2);
    compute_frame_rate();
    EXPECT_EQ(std::memcmp(&frame_count, "\x80\xAB\xAA\xAA\xAA\x2A", 6), 0);
}

TEST_F(ClockTest, ReportLineFillsTheFirstRowExactly)
{
    set_video_mode(VIDEO_MODE_TEXT);
    frame_count = bytes({0x81, 0, 0, 0, 0, 0x20});  // 1.25
    write_report_line();
    std::string row0 = test::ScriptedFrontend::row_text(pc->text, 0);
    EXPECT_EQ(row0, std::string(FRAME_RATE_MESSAGE) + " 1.25000000000000E+0000");
    EXPECT_EQ(row0.substr(55, 3), ":  ");  // the message's blank, then the sign position
    EXPECT_EQ(test::ScriptedFrontend::row_text(pc->text, 1), std::string(80, ' '));
    EXPECT_EQ(pc->text.cursor_row, 2);
    EXPECT_EQ(pc->text.cursor_column, 0);
}

TEST(ReportMessage, FiftySevenCodePageBytes)
{
    std::string m = FRAME_RATE_MESSAGE;
    ASSERT_EQ(m.size(), 57u);
    EXPECT_EQ(m.substr(0, 46), "Bon ben c'est pas les images par secondes qui ");
    EXPECT_EQ(uint8_t(m[46]), 0x82);  // e acute
    EXPECT_EQ(m.substr(47), "ffrayent: ");
}

// ---- the exponent form ----

TEST(ExponentForm, Examples)
{
    struct Case {
        Real48 value;
        const char* printed;
    } cases[] = {
        {bytes({0, 0, 0, 0, 0, 0}), " 0.00000000000000E+0000"},
        {bytes({0, 1, 2, 3, 4, 0x85}), " 0.00000000000000E+0000"},  // exponent 0 is zero
        {int32_to_real48(1), " 1.00000000000000E+0000"},
        {int32_to_real48(-1), "-1.00000000000000E+0000"},
        {bytes({0x81, 0, 0, 0, 0, 0xA0}), "-1.25000000000000E+0000"},
        {int32_to_real48(100), " 1.00000000000000E+0002"},
        {int32_to_real48(9), " 9.00000000000000E+0000"},
        {int32_to_real48(10), " 1.00000000000000E+0001"},
        {int32_to_real48(INT32_MIN), "-2.14748364800000E+0009"},
        {bytes({0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0xCC}), "-1.00000000000023E-0001"},
        {bytes({0x7F, 0xAB, 0xAA, 0xAA, 0xAA, 0x2A}), " 3.33333333333485E-0001"},
        // the ends of the range
        {bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), " 1.70141183460314E+0038"},
        {bytes({0x01, 0, 0, 0, 0, 0}), " 2.93873587705572E-0039"},
        // d16 carries through four 9s
        {bytes({0x80, 0x62, 0xC5, 0x38, 0x12, 0x23}), " 6.36996792020000E-0001"},
        {bytes({0x91, 0xAA, 0xB8, 0x07, 0x7D, 0x2B}), " 8.78020603230000E+0004"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatted(c.value), c.printed);
}

TEST(ExponentForm, DigitRoundingLooksOnlyAtTheSixteenthDigit)
{
    struct Case {
        const char* d18;
        int k;
        const char* d15;
        int k_after;
    } cases[] = {
        {"123456789012345400", 3, "123456789012345", 3},
        {"123456789012345499", 3, "123456789012345", 3},  // d17, d18 unseen
        {"123456789012345500", 3, "123456789012346", 3},
        {"123456789012345000", -2, "123456789012345", -2},
        {"199999999999999500", 0, "200000000000000", 0},
        {"999999999999999500", 3, "100000000000000", 4},  // carry past d1
        {"999999999999999900", -1, "100000000000000", 0},
        {"999999999999999499", 3, "999999999999999", 3},
    };
    for (const auto& c : cases) {
        char d15[15];
        int k = c.k;
        round_decimal_digits(c.d18, d15, k);
        EXPECT_EQ(std::string(d15, 15), c.d15) << c.d18;
        EXPECT_EQ(k, c.k_after) << c.d18;
    }
}

TEST(ExponentForm, KeepsTheCallersRounding)
{
    // WebAssembly rounds to nearest only: there is no other mode to keep.
    if (std::fesetround(FE_UPWARD) != 0 || std::fegetround() != FE_UPWARD)
        GTEST_SKIP() << "this host rounds to nearest only";
    std::string s = formatted(bytes({0x7F, 0xAB, 0xAA, 0xAA, 0xAA, 0x2A}));
    int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(mode, FE_UPWARD);
    EXPECT_EQ(s, " 3.33333333333485E-0001");
}

// The C library prints the exact binary value correctly rounded; the form
// rounds three times (to 64 bits, to an integer, to 15 digits), so the two
// may differ only when the digits past the fifteenth lie next to a half.
TEST(ExponentForm, AgreesWithExactDecimalConversionAwayFromHalves)
{
    std::mt19937_64 rng(1990);
    int compared = 0;
    for (int i = 0; i < 100000; ++i) {
        Real48 r{};
        for (int b = 1; b < 6; ++b) r.b[b] = uint8_t(rng());
        r.b[0] = uint8_t(1 + rng() % 255);
        // The exact value, printed by the C library.
        const long double x = test::host(W(r));
        char wide[64];
        std::snprintf(wide, sizeof wide, "%.30Le", x);
        // Digits 16 to 18 of the exact value; the integer the form rounds to
        // may be off by one in the 18th digit.
        std::string mantissa = std::string(wide[0] == '-' ? wide + 1 : wide);
        std::string tail = mantissa.substr(2 + 14, 3);
        if (tail == "499" || tail == "500") continue;
        char exact[64];
        std::snprintf(exact, sizeof exact, "%.14Le", x);
        // "-1.23456789012345e+05" -> "-1.23456789012345E+0005"
        std::string e(exact);
        size_t at = e.find('e');
        int exponent = std::stoi(e.substr(at + 1));
        char want[32];
        std::snprintf(want, sizeof want, "%s%sE%c%04d", x < 0 ? "" : " ", e.substr(0, at).c_str(),
                      exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
        ASSERT_EQ(formatted(r), want) << wide;
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace rv
