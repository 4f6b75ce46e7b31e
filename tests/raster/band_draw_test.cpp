// band_draw_test.cpp - how a frame's rows are dealt out in strips
#include <gtest/gtest.h>

#include <algorithm>

#include "raster/band_draw.h"
#include "raster/band_pool.h"

namespace rv {
namespace {

// For every thread count the pool allows: the strips cover every row once,
// top to bottom, none empty, and the ones the threads draw first are the
// tallest, so that the ends of a frame are evened out by short ones.
TEST(StripPlanTest, StripsCoverEveryRowOnceTallestFirst)
{
    for (int n = 1; n <= MOST_DRAWING_THREADS; ++n) {
        const StripPlan plan = plan_strips(n);
        SCOPED_TRACE(n);
        ASSERT_GE(plan.count, 1);
        ASSERT_LE(plan.count, SCREEN_HEIGHT);
        EXPECT_EQ(plan.top[0], 0);
        EXPECT_EQ(plan.top[plan.count], SCREEN_HEIGHT);
        for (int k = 0; k < plan.count; ++k) EXPECT_LT(plan.top[k], plan.top[k + 1]) << "strip " << k;
        const int first = std::min(plan.count, FIRST_STRIPS * n);
        int shortest_first = SCREEN_HEIGHT, tallest_later = 0;
        for (int k = 0; k < plan.count; ++k) {
            const int rows = plan.top[k + 1] - plan.top[k];
            if (k < first) {
                shortest_first = std::min(shortest_first, rows);
            } else {
                tallest_later = std::max(tallest_later, rows);
            }
        }
        EXPECT_GE(shortest_first, tallest_later);
        // Each thread has a short strip of its own to even out with, where
        // the rows allow.
        if (n <= 8) {
            EXPECT_GE(plan.count - first, n);
        }
    }
}

}  // namespace
}  // namespace rv
