#include "raster/depth_buffer.h"

#include "platform/xms.h"
#include "shell/globals.h"

namespace rv {

namespace {

// The program-side ends of the moves: each operation's own 6-byte cell, named
// to the driver by a handle-0 address.
Real48 clear_zero;
Real48 read_result;
Real48 write_copy;

struct CellAddresses {
    uint32_t zero, result, copy;
    uint32_t epoch = 0;  // the driver epoch they were registered in; 0 = never
};
CellAddresses cells;

// Registered once per driver lifetime; a reset of the emulated driver forgets
// them, so they are registered again afterwards.
const CellAddresses& cell_addresses()
{
    if (cells.epoch != xms_epoch()) [[unlikely]] {
        cells.zero = xms_register_conventional(&clear_zero, sizeof clear_zero);
        cells.result = xms_register_conventional(&read_result, sizeof read_result);
        cells.copy = xms_register_conventional(&write_copy, sizeof write_copy);
        cells.epoch = xms_epoch();
    }
    return cells;
}

// Pixels off the screen have no entry: the offset formula would land on
// another pixel's entry or outside the buffer.
bool has_entry(int32_t x, int32_t y)
{
    return uint32_t(x) < uint32_t(SCREEN_WIDTH) && uint32_t(y) < uint32_t(SCREEN_HEIGHT);
}

uint32_t entry_offset(int32_t x, int32_t y)
{
    return uint32_t((y * SCREEN_WIDTH + x) * int32_t(DEPTH_ENTRY_BYTES));
}

}  // namespace

void depth_clear()
{
    const CellAddresses& a = cell_addresses();
    clear_zero = Real48{};
    xms_move_block.Length = DEPTH_ENTRY_BYTES;
    xms_move_block.SourceHandle = 0;
    xms_move_block.SourceOffset = a.zero;
    xms_move_block.DestHandle = depth_handle;
    for (uint32_t n = 0; n < uint32_t(SCREEN_BYTES); ++n) {
        xms_move_block.DestOffset = n * DEPTH_ENTRY_BYTES;
        xms_move(&xms_move_block);
    }
}

Real48 depth_read(int32_t x, int32_t y)
{
    if (!has_entry(x, y)) return Real48{};
    const CellAddresses& a = cell_addresses();
    // A move that fails leaves the cell as it is: an empty entry, not the last
    // value read.
    read_result = Real48{};
    xms_move_block.Length = DEPTH_ENTRY_BYTES;
    xms_move_block.SourceHandle = depth_handle;
    xms_move_block.SourceOffset = entry_offset(x, y);
    xms_move_block.DestHandle = 0;
    xms_move_block.DestOffset = a.result;
    xms_move(&xms_move_block);
    return read_result;
}

void depth_write(int32_t x, int32_t y, Real48 value)
{
    if (!has_entry(x, y)) return;
    const CellAddresses& a = cell_addresses();
    write_copy = value;
    xms_move_block.Length = DEPTH_ENTRY_BYTES;
    xms_move_block.SourceHandle = 0;
    xms_move_block.SourceOffset = a.copy;
    xms_move_block.DestHandle = depth_handle;
    xms_move_block.DestOffset = entry_offset(x, y);
    xms_move(&xms_move_block);
}

}  // namespace rv
