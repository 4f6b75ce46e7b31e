// span_walk.h - the even-odd walk of one row over its crossings, for both
// raster paths
#pragma once

#include <cstdint>

namespace rv {

// Calls pixel(x, inside) for every column from the first crossing in the
// list to the last (crossings at[1..count], numbered from 1 as the edge table
// is), toggling inside at each later crossing; a pair of equal neighbouring
// crossings is stepped over without a toggle.
template <typename Pixel>
inline void walk_span(const int16_t* at, int count, Pixel&& pixel)
{
    if (count == 0) return;
    bool inside = true;
    int next_crossing = 2;
    if (count >= 2 && at[2] == at[1]) next_crossing = 3;
    for (int x = at[1]; x <= at[count]; ++x) {
        if (next_crossing < count && at[next_crossing + 1] == at[next_crossing])
            next_crossing += 2;
        if (next_crossing <= count && x == at[next_crossing]) {
            inside = !inside;
            ++next_crossing;
        }
        pixel(x, inside);
    }
}

// The same walk as runs: run(x0, x1, inside) for columns x0..x1 that walk_span
// would give the same inside, in order. It steps through walk_span's own
// states, jumping over the columns where none changes: a pair is stepped
// over one column after the state before it, a toggle comes at its crossing.
template <typename Run>
inline void walk_span_runs(const int16_t* at, int count, Run&& run)
{
    if (count == 0) return;
    bool inside = true;
    int next_crossing = 2;
    if (count >= 2 && at[2] == at[1]) next_crossing = 3;
    const int last = at[count];
    for (int x = at[1]; x <= last;) {
        if (next_crossing < count && at[next_crossing + 1] == at[next_crossing])
            next_crossing += 2;
        if (next_crossing <= count && x == at[next_crossing]) {
            inside = !inside;
            ++next_crossing;
        }
        int end = last;
        if (next_crossing < count && at[next_crossing + 1] == at[next_crossing])
            end = x;
        else if (next_crossing <= count && at[next_crossing] > x && at[next_crossing] - 1 < end)
            end = at[next_crossing] - 1;
        run(x, end, inside);
        x = end + 1;
    }
}

}  // namespace rv
