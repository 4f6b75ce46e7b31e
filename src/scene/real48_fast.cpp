// real48_fast.cpp - the narrowing of a row's values, over arrays
#include "scene/real48_fast.h"

namespace rv {

// Plain integer work on independent elements: built for the wider vector
// units as well where the processor has them, chosen when the program loads.
ROOMVIEW_CLONES_FOR_WIDER_VECTORS
bool finish_narrowings_off_midpoints(const double* __restrict d, uint64_t* __restrict bits,
                                     uint64_t* __restrict unusual, int n)
{
    uint64_t midpoints = 0;
    for (int i = 0; i < n; ++i) {
        const uint64_t b = std::bit_cast<uint64_t>(d[i]);
        const uint64_t midpoint = on_midpoint(b) ? 1 : 0;
        uint64_t finished;
        const bool ok = finish_rounded_narrowing(Round53{d[i], 0.0}, finished);
        bits[i] = finished;
        unusual[i] |= (ok ? 0 : 1) & (midpoint - 1);
        midpoints |= midpoint;
    }
    return midpoints != 0;
}

}  // namespace rv
