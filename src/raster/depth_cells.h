// depth_cells.h - where the depth entries are and the program-side cells
// they move through, for the reference and the fast depth operations
//
// Entry (x, y) starts at byte (y*320 + x)*6 of the extended-memory block
// depth_handle. Each operation moves one entry between the block and a 6-byte
// cell of its own in conventional memory, named to the driver by a handle-0
// address registered once per driver lifetime.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/video_modes.h"
#include "pc/xms_fast.h"
#include "scene/real48.h"

namespace rv {

constexpr uint32_t DEPTH_ENTRY_BYTES = 6;
constexpr size_t DEPTH_ROW_BYTES = size_t(SCREEN_WIDTH) * DEPTH_ENTRY_BYTES;
constexpr size_t DEPTH_BUFFER_BYTES = size_t(SCREEN_HEIGHT) * DEPTH_ROW_BYTES;

// Pixels off the screen have no entry: the offset formula would land on
// another pixel's entry or outside the buffer.
inline bool depth_has_entry(int32_t x, int32_t y)
{
    return uint32_t(x) < uint32_t(SCREEN_WIDTH) && uint32_t(y) < uint32_t(SCREEN_HEIGHT);
}

inline uint32_t depth_entry_offset(int32_t x, int32_t y)
{
    return uint32_t((y * SCREEN_WIDTH + x) * int32_t(DEPTH_ENTRY_BYTES));
}

struct DepthCells {
    Real48 zero;    // depth_clear's source
    Real48 result;  // depth_read's destination
    Real48 copy;    // depth_write's source
};
struct DepthCellAddresses {
    uint32_t zero, result, copy;
    uint32_t epoch;  // the driver epoch they were registered in; 0 = never
    // The same addresses resolved through the driver, for the inline move.
    XmsProgramEnd zero_end, result_end, copy_end;
};
extern DepthCells depth_cells;
extern DepthCellAddresses depth_cell_addresses;

// Registers the cells with the driver; again after each reset of the driver,
// which forgets them.
void register_depth_cells();

}  // namespace rv
