// Where the picture and the cursor go in the window.
#ifdef ROOMVIEW_HAVE_SDL
#include <gtest/gtest.h>

#include "host/screen/layout.h"
#include "host/screen/text_screen.h"

namespace rv {
namespace {

struct FitCase {
    int source_width, out_w, out_h;
    ViewRect expected;
};

TEST(SdlLayout, FitsTheLargestWholeMultipleAtFourToThree)
{
    const FitCase cases[] = {
        {320, 960, 720, {0, 0, 960, 720}},        // the window as it opens
        {320, 640, 480, {0, 0, 640, 480}},
        {320, 1920, 1080, {320, 60, 1280, 960}},  // the height limits: k = 4
        {320, 1000, 720, {20, 0, 960, 720}},      // spare width split on both sides
        {320, 960, 1000, {0, 140, 960, 720}},     // spare height likewise
        {320, 320, 240, {0, 0, 320, 240}},        // exactly k = 1
        {320, 959, 719, {159, 119, 640, 480}},    // one short of k = 3 both ways
        {720, 960, 720, {120, 90, 720, 540}},     // the text screen, k = 1
        {720, 1440, 1080, {0, 0, 1440, 1080}},
        {320, 319, 240, {0, 0, 319, 239}},        // below k = 1: largest 4:3 that fits
        {320, 100, 50, {16, 0, 67, 50}},
        {320, 1, 1, {0, 0, 1, 1}},
        {320, 0, 240, {0, 0, 0, 0}},              // nothing to draw on
    };
    for (const FitCase& c : cases) {
        const ViewRect r = fit_4_3(c.source_width, c.out_w, c.out_h);
        SCOPED_TRACE(testing::Message() << c.source_width << " in " << c.out_w << "x" << c.out_h);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.w, c.expected.w);
        EXPECT_EQ(r.h, c.expected.h);
    }
}

// Over a sweep of window sizes: inside the window, centred, exactly 4:3, every
// source column a whole number of output columns, and no larger multiple fits.
TEST(SdlLayout, EveryWindowSizeGetsAWholeScaleCentred)
{
    for (int source : {320, 720})
        for (int w = source; w <= 3000; w += 37)
            for (int h = source * 3 / 4; h <= 2000; h += 29) {
                const ViewRect r = fit_4_3(source, w, h);
                SCOPED_TRACE(testing::Message() << source << " in " << w << "x" << h);
                ASSERT_EQ(r.w % source, 0);
                const int k = r.w / source;
                ASSERT_GE(k, 1);
                EXPECT_EQ(r.w * 3, r.h * 4);
                EXPECT_LE(r.x + r.w, w);
                EXPECT_LE(r.y + r.h, h);
                EXPECT_LE(std::abs((w - r.w) - 2 * r.x), 1);
                EXPECT_LE(std::abs((h - r.h) - 2 * r.y), 1);
                const bool next_fits = (k + 1) * source <= w && (k + 1) * source * 3 / 4 <= h;
                EXPECT_FALSE(next_fits);
            }
}

TEST(SdlLayout, ScalingPlans)
{
    struct Case {
        const char* name;
        ScaleMode mode;
        int source_w, source_h, out_w, out_h;
        ScalePlan expected;
    };
    using M = ScaleMode;
    const Case cases[] = {
        // The text screen fills the area the picture fills: 720 x 400 fits
        // once (k = 1 both ways), then is smoothed the rest of the way.
        {"text, window as it opens", M::SHARP, 720, 400, 960, 720, {{0, 0, 960, 720}, 720, 400, true}},
        {"text, 1440 x 1080", M::SHARP, 720, 400, 1440, 1080, {{0, 0, 1440, 1080}, 1440, 800, true}},
        {"text, whole multiples only", M::INTEGER, 720, 400, 960, 720, {{120, 90, 720, 540}, 0, 0, false}},
        {"text, nearest", M::NEAREST, 720, 400, 960, 720, {{0, 0, 960, 720}, 0, 0, false}},
        // Mode 13h: 3 across exactly (crisp), 3 down then 1.2 smoothly.
        {"picture, window as it opens", M::SHARP, 320, 200, 960, 720, {{0, 0, 960, 720}, 960, 600, true}},
        {"picture, 1279 x 959", M::SHARP, 320, 200, 1279, 959, {{0, 0, 1279, 959}, 960, 800, true}},
        {"picture, 1279 x 959, whole multiples", M::INTEGER, 320, 200, 1279, 959, {{159, 119, 960, 720}, 0, 0, false}},
        {"picture, 1279 x 959, nearest", M::NEAREST, 320, 200, 1279, 959, {{0, 0, 1279, 959}, 0, 0, false}},
        {"picture, full HD", M::SHARP, 320, 200, 1920, 1080, {{240, 0, 1440, 1080}, 1280, 1000, true}},
        // An area of whole multiples both ways needs no smoothing.
        {"picture, 1600 x 1200", M::SHARP, 320, 200, 1600, 1200, {{0, 0, 1600, 1200}, 0, 0, false}},
        {"picture, 640 x 400 stretched to 4:3 exactly", M::SHARP, 320, 240, 640, 480, {{0, 0, 640, 480}, 0, 0, false}},
        {"smaller than the source: smoothed down", M::SHARP, 320, 200, 200, 150, {{0, 0, 200, 150}, 320, 200, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScalePlan p = plan_scaling(c.mode, c.source_w, c.source_h, c.out_w, c.out_h);
        EXPECT_EQ(p.view.x, c.expected.view.x);
        EXPECT_EQ(p.view.y, c.expected.view.y);
        EXPECT_EQ(p.view.w, c.expected.view.w);
        EXPECT_EQ(p.view.h, c.expected.view.h);
        EXPECT_EQ(p.prescaled_w, c.expected.prescaled_w);
        EXPECT_EQ(p.prescaled_h, c.expected.prescaled_h);
        EXPECT_EQ(p.smooth, c.expected.smooth);
    }
}

TEST(SdlLayout, TheAreaIsTheLargestFourToThree)
{
    for (int w = 1; w <= 2000; w += 13)
        for (int h = 1; h <= 1500; h += 11) {
            const ViewRect r = fit_4_3_area(w, h);
            SCOPED_TRACE(testing::Message() << w << "x" << h);
            ASSERT_LE(r.x + r.w, w);
            ASSERT_LE(r.y + r.h, h);
            // One side full, the other within a pixel of 4:3.
            EXPECT_TRUE(r.w == w || r.h == h);
            EXPECT_LE(std::abs(3 * r.w - 4 * r.h), 4);
        }
}

TEST(SdlLayout, CursorUnderlinesScanLinesThirteenAndFourteenOfItsCell)
{
    const ViewRect native{0, 0, TEXT_PIXEL_WIDTH, TEXT_PIXEL_HEIGHT};
    const ViewRect doubled{10, 20, 2 * TEXT_PIXEL_WIDTH, 2 * TEXT_PIXEL_HEIGHT};
    const int cells[][2] = {{0, 0}, {14, 53}, {24, 79}};
    for (const auto& cell : cells) {
        const int row = cell[0], column = cell[1];
        const ViewRect a = text_cursor_rect(native, row, column);
        EXPECT_EQ(a.x, column * 9);
        EXPECT_EQ(a.y, row * 16 + 13);
        EXPECT_EQ(a.w, 9);
        EXPECT_EQ(a.h, 2);
        const ViewRect b = text_cursor_rect(doubled, row, column);
        EXPECT_EQ(b.x, 10 + column * 18);
        EXPECT_EQ(b.y, 20 + (row * 16 + 13) * 2);
        EXPECT_EQ(b.w, 18);
        EXPECT_EQ(b.h, 4);
    }
}

TEST(SdlLayout, CursorBlinksEveryEightTextFrames)
{
    const struct {
        unsigned long long ms;
        bool lit;
        unsigned next;
    } cases[] = {
        {0, true, 114}, {113, true, 1}, {114, false, 114}, {200, false, 28},
        {228, true, 114}, {1000000 * 228ULL + 114, false, 114},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(cursor_lit(c.ms), c.lit);
        EXPECT_EQ(cursor_next_change(c.ms), c.next);
    }
}

}  // namespace
}  // namespace rv
#endif
