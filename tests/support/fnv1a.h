// fnv1a.h - the 64-bit FNV-1a hash, the golden demos' frame fingerprint (the
// model computes the same one in tools/model/golden_demos.py)
#pragma once

#include <cstddef>
#include <cstdint>

namespace rv::test {

constexpr uint64_t FNV1A64_OFFSET = 0xCBF29CE484222325u;
constexpr uint64_t FNV1A64_PRIME = 0x100000001B3u;

constexpr uint64_t fnv1a64(const uint8_t* bytes, size_t n, uint64_t h = FNV1A64_OFFSET)
{
    for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * FNV1A64_PRIME;
    return h;
}

}  // namespace rv::test
