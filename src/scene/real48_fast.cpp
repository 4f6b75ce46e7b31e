// real48_fast.cpp - the narrowing of a row's values, over arrays
#include "scene/real48_fast.h"

namespace rv {

// Plain integer work on independent elements: built for the wider vector
// units as well where the processor has them, chosen when the program loads.
ROOMVIEW_CLONES_FOR_WIDER_VECTORS
void finish_rounded_narrowings(const double* __restrict d, const double* __restrict rest,
                               uint64_t* __restrict bits, uint64_t* __restrict unusual, int n)
{
    for (int i = 0; i < n; ++i) {
        const bool ok = finish_rounded_narrowing(Round53{d[i], rest[i]}, bits[i]);
        unusual[i] |= ok ? 0 : 1;
    }
}

}  // namespace rv
