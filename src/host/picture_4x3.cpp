// picture_4x3.cpp - the picture with square pixels, each a 5x6 block
#include "host/picture_4x3.h"

#include <algorithm>

namespace rv {

// Repeats each palette index across a block's width to build one output row per source row, then
// copies that row down the block.
std::vector<uint8_t> enlarge_picture_4x3(const uint8_t* pixels, int width, int height)
{
    const int out_w = width * PICTURE_4X3_BLOCK_W;
    std::vector<uint8_t> out(size_t(out_w) * height * PICTURE_4X3_BLOCK_H);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = out.data() + size_t(y) * PICTURE_4X3_BLOCK_H * out_w;
        for (int x = 0; x < width; ++x)
            std::fill_n(row + x * PICTURE_4X3_BLOCK_W, PICTURE_4X3_BLOCK_W, pixels[y * width + x]);
        // Row 0 is complete by now, so a 320-wide picture copies 1600 bytes into each of rows 1 to
        // 5.
        for (int k = 1; k < PICTURE_4X3_BLOCK_H; ++k) std::copy_n(row, out_w, row + k * out_w);
    }
    return out;
}

}  // namespace rv
