// depth_test.h - the depth test, one rule for both raster paths
#pragma once

namespace rv {

// Whether a pixel at depth passes over the stored entry: nearer or exactly
// as near passes, and so does an empty entry. The reference compares in the
// working format, the fast path the same values as doubles (6-byte reals
// are exact in both, so the answers agree).
template <typename Value>
inline bool depth_passes(Value stored, Value depth)
{
    return stored >= depth || stored == 0.0;
}

}  // namespace rv
