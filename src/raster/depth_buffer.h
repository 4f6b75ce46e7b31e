// depth_buffer.h - one Real48 per pixel, in the extended-memory block depth_handle
//
// Entry (x, y) starts at byte (y*320 + x)*6 of the block; 0.0 means empty.
// Every access is one 6-byte move through xms_move; nothing is cached.
#pragma once

#include <cstdint>

#include "raster/depth_cells.h"
#include "scene/real48.h"

namespace rv {

void depth_clear();
// depth_clear, with the fast path's one fill of the checked block made by
// fill(block), which zeroes DEPTH_BUFFER_BYTES from block on, now or at
// least before any other depth access.
void depth_clear_filling(void (*fill)(uint8_t* block));
Real48 depth_read(int32_t x, int32_t y);
void depth_write(int32_t x, int32_t y, Real48 value);

}  // namespace rv
