// The walk of a row as runs against the walk pixel by pixel: the same inside
// for every column, on crossing lists full of equal neighbours.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "raster/span_walk.h"

namespace rv {
namespace {

struct Walked {
    std::vector<int> columns;
    std::vector<bool> inside;
};

Walked by_pixels(const std::vector<int16_t>& at, int count)
{
    Walked w;
    walk_span(at.data(), count, [&](int x, bool inside) {
        w.columns.push_back(x);
        w.inside.push_back(inside);
    });
    return w;
}

Walked by_runs(const std::vector<int16_t>& at, int count)
{
    Walked w;
    walk_span_runs(at.data(), count, [&](int x0, int x1, bool inside) {
        EXPECT_LE(x0, x1);
        for (int x = x0; x <= x1; ++x) {
            w.columns.push_back(x);
            w.inside.push_back(inside);
        }
    });
    return w;
}

// at[1..count] from the list, at[0] unused as the edge table leaves it.
std::vector<int16_t> crossings(std::initializer_list<int16_t> list)
{
    std::vector<int16_t> at{0};
    at.insert(at.end(), list);
    return at;
}

TEST(SpanWalkTest, RunsGiveEveryColumnThePixelWalksInside)
{
    const std::vector<std::vector<int16_t>> cases = {
        crossings({}),           crossings({4}),          crossings({2, 5, 5, 8, 10}),
        crossings({3, 3}),       crossings({3, 3, 3}),    crossings({3, 3, 3, 3}),
        crossings({1, 2, 2, 2, 2, 9}), crossings({0, 4, 4, 6, 6, 9}),
        crossings({-5, -5, 0, 7}), crossings({5, 9, 9, 9, 12, 12}),
        crossings({7, 2, 9}),    crossings({1, 1, 2, 2, 3, 3, 4}),
    };
    for (const std::vector<int16_t>& at : cases) {
        const int count = int(at.size()) - 1;
        const Walked pixels = by_pixels(at, count), runs = by_runs(at, count);
        EXPECT_EQ(runs.columns, pixels.columns) << count;
        EXPECT_EQ(runs.inside, pixels.inside) << count;
    }
}

TEST(SpanWalkTest, RunsMatchOnRandomCrossingLists)
{
    std::mt19937 rng(24);
    for (int i = 0; i < 200'000; ++i) {
        const int count = int(rng() % 12);
        std::vector<int16_t> at{0};
        // Few distinct values, so that equal neighbours and runs of them are
        // common; sorted as the edge table gives them, or not at all.
        for (int k = 0; k < count; ++k) at.push_back(int16_t(int(rng() % 9) - 2));
        if (rng() % 4 != 0) std::sort(at.begin() + 1, at.end());
        const Walked pixels = by_pixels(at, count), runs = by_runs(at, count);
        ASSERT_EQ(runs.columns, pixels.columns) << i;
        ASSERT_EQ(runs.inside, pixels.inside) << i;
    }
}

}  // namespace
}  // namespace rv
