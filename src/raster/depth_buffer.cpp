// depth_buffer.cpp - the depth buffer's clear, read and write, each entry
// one 6-byte move through the extended-memory driver
#include "raster/depth_buffer.h"

#include <cstring>

#include "pc/xms.h"
#include "raster/depth_cells.h"
#include "raster/depth_fast.h"
#include "raster/raster_path.h"
#include "scene/program_state.h"

namespace rv {

namespace {

const DepthCellAddresses& cell_addresses()
{
    if (depth_cell_addresses.epoch != xms_epoch()) [[unlikely]]
        register_depth_cells();
    return depth_cell_addresses;
}

void reference_move(XmsMoveBlock* block, const XmsProgramEnd&)
{
    xms_move(block);
}

// 64000 moves of the one zero cell, one entry each; the four fields other
// than DestOffset stay as set.
template <void (*MOVE)(XmsMoveBlock*, const XmsProgramEnd&)>
void clear_entries()
{
    const DepthCellAddresses& a = cell_addresses();
    depth_cells.zero = Real48{};
    xms_move_block.Length = DEPTH_ENTRY_BYTES;
    xms_move_block.SourceHandle = 0;
    xms_move_block.SourceOffset = a.zero;
    xms_move_block.DestHandle = frame_target.depth_handle;
    // The resolved zero cell in a local of its own: the moves' byte stores
    // cannot reach it, so it stays in registers; each move still checks it
    // against the driver's epoch.
    const XmsProgramEnd zero_end = a.zero_end;
    for (uint32_t n = 0; n < uint32_t(SCREEN_BYTES); ++n) {
        xms_move_block.DestOffset = n * DEPTH_ENTRY_BYTES;
        MOVE(&xms_move_block, zero_end);
    }
}

}  // namespace

void depth_clear()
{
    depth_clear_filling([](uint8_t* block) { std::memset(block, 0, DEPTH_BUFFER_BYTES); });
}

void depth_clear_filling(void (*fill)(uint8_t* block))
{
    if (raster_path == RasterPath::REFERENCE) {
        clear_entries<reference_move>();
        return;
    }
    // Checked once for the frame; a clear the check refuses moves each entry
    // as before, failures and all.
    depth_cells.zero = Real48{};
    if (!depth_clear_direct(depth_cell_addresses_now(), frame_target.depth_handle, fill))
        clear_entries<xms_move_fast>();
}

Real48 depth_read(int32_t x, int32_t y)
{
    if (!depth_has_entry(x, y)) return Real48{};
    const DepthCellAddresses& a = cell_addresses();
    // A move that fails leaves the cell as it is: an empty entry, not the last
    // value read.
    depth_cells.result = Real48{};
    xms_move_block.Length = DEPTH_ENTRY_BYTES;
    xms_move_block.SourceHandle = frame_target.depth_handle;
    xms_move_block.SourceOffset = depth_entry_offset(x, y);
    xms_move_block.DestHandle = 0;
    xms_move_block.DestOffset = a.result;
    xms_move(&xms_move_block);
    return depth_cells.result;
}

void depth_write(int32_t x, int32_t y, Real48 value)
{
    if (!depth_has_entry(x, y)) return;
    const DepthCellAddresses& a = cell_addresses();
    depth_cells.copy = value;
    xms_move_block.Length = DEPTH_ENTRY_BYTES;
    xms_move_block.SourceHandle = 0;
    xms_move_block.SourceOffset = a.copy;
    xms_move_block.DestHandle = frame_target.depth_handle;
    xms_move_block.DestOffset = depth_entry_offset(x, y);
    xms_move(&xms_move_block);
}

}  // namespace rv
