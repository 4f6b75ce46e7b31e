// picture_4x3.h - the 320x200 picture as it is seen, for files people post
//
// The mode's pixels are 1.2 times as tall as wide. Most viewers ignore a PNG's
// pixel-shape tag, so a second picture is made with square pixels: each pixel
// a block 5 wide and 6 tall, the smallest whole enlargement that is exactly
// 4:3 (1600x1200), so no pixel is blended with its neighbours.
#pragma once

#include <cstdint>
#include <vector>

namespace rv {

constexpr int PICTURE_4X3_BLOCK_W = 5;
constexpr int PICTURE_4X3_BLOCK_H = 6;

// width x height palette indices enlarged block by block, row after row.
std::vector<uint8_t> enlarge_picture_4x3(const uint8_t* pixels, int width, int height);

}  // namespace rv
