// little_endian.h - the PC's byte order on any host
//
// The PC's values are little-endian: byte 0 of a 6-byte real is its lowest.
// The fast paths read and write such bytes as whole host integers, four and
// two at a time (so that each load meets a store of its own width); on a
// big-endian host those integers are turned round, which on a little-endian
// one is nothing at all.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace rv {

template <typename T>
constexpr T little_endian(T v)
{
    static_assert(std::endian::native == std::endian::little ||
                  std::endian::native == std::endian::big, "a mixed-endian host");
    if constexpr (std::endian::native == std::endian::little || sizeof(T) == 1) {
        return v;
    } else if constexpr (sizeof(T) == 2) {
        return T(__builtin_bswap16(uint16_t(v)));
    } else if constexpr (sizeof(T) == 4) {
        return T(__builtin_bswap32(uint32_t(v)));
    } else {
        static_assert(sizeof(T) == 8);
        return T(__builtin_bswap64(uint64_t(v)));
    }
}

// Six little-endian bytes as the low 48 bits of an integer, byte 0 lowest.
inline uint64_t load_six_bytes(const uint8_t* p)
{
    uint32_t low;
    uint16_t high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + 4, 2);
    return uint64_t(little_endian(low)) | uint64_t(little_endian(high)) << 32;
}

inline void store_six_bytes(uint8_t* p, uint64_t packed)
{
    const uint32_t low = little_endian(uint32_t(packed));
    const uint16_t high = little_endian(uint16_t(packed >> 32));
    std::memcpy(p, &low, 4);
    std::memcpy(p + 4, &high, 2);
}

}  // namespace rv
