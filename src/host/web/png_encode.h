// png_encode.h - an 8-bit indexed PNG in memory, without a compression library
#pragma once

#include <cstdint>
#include <vector>

namespace rv {

// The same picture file the window saves (IHDR 8-bit palette, PLTE of 256
// entries, pHYs 6:5 for the 4:3 picture when asked, IDAT, IEND), its image
// data in stored deflate blocks: a few kilobytes larger than a compressed one,
// the same pixels and palette for every reader.
std::vector<uint8_t> encode_indexed_png(const uint8_t* pixels, int width, int height,
                                        const uint8_t palette[256][3], bool pixel_aspect_4_3);

}  // namespace rv
