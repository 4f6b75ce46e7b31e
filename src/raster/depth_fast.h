// depth_fast.h - the depth buffer's read and write, inline, through the
// driver's inline move
//
// The same operations as depth_read and depth_write: each fills the five
// fields of xms_move_block as the depth buffer's table gives them and moves
// one 6-byte entry between the block and the operation's own cell; only the
// cells' addresses are looked up once per driver lifetime instead of per
// call, and the move is xms_move_fast.
#pragma once

#include <cstdint>
#include <cstring>

#include "pc/little_endian.h"
#include "pc/xms_fast.h"
#include "raster/depth_cells.h"
#include "scene/program_state.h"

namespace rv {

// The cells' addresses, registered again after a reset of the driver. The
// reference operations ask the driver for its epoch (xms_epoch); this reads
// the inline view's copy of it, so that the fast path makes no call.
inline const DepthCellAddresses& depth_cell_addresses_now()
{
    if (depth_cell_addresses.epoch != xms_fast_view.epoch) [[unlikely]]
        register_depth_cells();
    return depth_cell_addresses;
}

// A cell's six bytes as the low 48 bits of an integer, read and written four
// and two at a time as the inline move does, so that each load is served
// straight from the store before it.
inline uint64_t load_cell(const Real48& cell)
{
    return load_six_bytes(cell.b);
}

inline void store_cell(Real48& cell, uint64_t packed)
{
    store_six_bytes(cell.b, packed);
}

// What the depth moves of a run of pixels name, taken once for the run (the
// driver is not reset and depth_handle does not change within one): locals,
// which the moves' byte stores cannot reach, so they stay in registers.
struct DepthMoveEnds {
    uint16_t handle;
    uint32_t result, copy;
    XmsProgramEnd result_end, copy_end;
};

inline DepthMoveEnds depth_move_ends()
{
    const DepthCellAddresses& a = depth_cell_addresses_now();
    return DepthMoveEnds{frame_target.depth_handle, a.result, a.copy, a.result_end, a.copy_end};
}

// The entry's six bytes as the low 48 bits of an integer (real48_fast.h).
// The move that succeeds leaves the six bytes it moved in the result cell and
// hands them back as well, so the cell is not read again; only a move the
// driver must answer empties the cell first, so that a failure leaves it
// empty, not holding the last value read.
inline uint64_t depth_read_fast(const DepthMoveEnds& e, int32_t x, int32_t y)
{
    if (!depth_has_entry(x, y)) return 0;
    xms_fill_move_block(&xms_move_block, DEPTH_ENTRY_BYTES, e.handle, depth_entry_offset(x, y),
                        0, e.result);
    uint64_t moved;
    if (xms_move_fast_words(&xms_move_block, e.result_end, moved)) [[likely]]
        return moved;
    store_cell(depth_cells.result, 0);
    xms_move(&xms_move_block);
    return load_cell(depth_cells.result);
}

inline void depth_write_fast(const DepthMoveEnds& e, int32_t x, int32_t y, uint64_t packed)
{
    if (!depth_has_entry(x, y)) return;
    store_cell(depth_cells.copy, packed);
    xms_fill_move_block(&xms_move_block, DEPTH_ENTRY_BYTES, 0, e.copy, e.handle,
                        depth_entry_offset(x, y));
    uint64_t moved;
    if (!xms_move_fast_words(&xms_move_block, e.copy_end, moved)) [[unlikely]]
        xms_move(&xms_move_block);
}


// --- a row segment's moves straight in the block's storage -------------------
//
// A segment of one row whose every move would succeed (the handle held, the
// segment's last entry inside its block, both cells resolved in this driver
// epoch) is checked once and then moved as plain loads and stores of the
// block's bytes. What the driver's moves would leave behind is set once at
// the end (depth_segment_settle), so no reader afterwards can tell.

// Whether a resolved cell still names its bytes in this driver epoch, as the
// inline move checks on every call.
inline bool depth_cell_holds(const XmsProgramEnd& end)
{
    return end.epoch == xms_fast_view.epoch && end.bytes != nullptr;
}

// The host bytes of row y's entry 0 when entries xa..xb of that row can all
// be moved directly, else null.
inline uint8_t* depth_segment_row(const DepthMoveEnds& e, int32_t xa, int32_t xb, int32_t y)
{
    if (!depth_cell_holds(e.result_end) || !depth_cell_holds(e.copy_end)) return nullptr;
    if (!depth_has_entry(xa, y) || !depth_has_entry(xb, y) || xa > xb) return nullptr;
    // Offsets rise with the column, so the first and last entries bound the rest.
    if (xms_fast_block_end(e.handle, depth_entry_offset(xa, y)) == nullptr) return nullptr;
    if (xms_fast_block_end(e.handle, depth_entry_offset(xb, y)) == nullptr) return nullptr;
    return xms_fast_view.block_bytes[e.handle] + depth_entry_offset(0, y);
}

inline uint64_t depth_direct_read(const uint8_t* row, int32_t x)
{
    return load_six_bytes(row + x * DEPTH_ENTRY_BYTES);
}

inline void depth_direct_write(uint8_t* row, int32_t x, uint64_t packed)
{
    store_six_bytes(row + x * DEPTH_ENTRY_BYTES, packed);
}

// A segment read all its entries (the last at column read_x, giving
// last_read), then wrote some of them, the last at written_x (negative: none)
// with last_written. Leaves the move block, the cells and the driver's status
// as the last of those moves through the driver would have.
inline void depth_segment_settle(const DepthMoveEnds& e, int32_t y, int32_t read_x,
                                 uint64_t last_read, int32_t written_x, uint64_t last_written)
{
    store_cell(depth_cells.result, last_read);
    if (written_x >= 0) {
        store_cell(depth_cells.copy, last_written);
        xms_fill_move_block(&xms_move_block, DEPTH_ENTRY_BYTES, 0, e.copy, e.handle,
                            depth_entry_offset(written_x, y));
    } else {
        xms_fill_move_block(&xms_move_block, DEPTH_ENTRY_BYTES, e.handle,
                            depth_entry_offset(read_x, y), 0, e.result);
    }
    xms_fast_succeed();
}

// The depth clear's 64000 moves of the zero cell as one fill (fill(first)
// zeroes the buffer's bytes from first on), when the handle is held, the
// whole buffer lies inside its block and the zero cell is resolved; the
// block and the status are left as its last move leaves them. False, with
// nothing touched, when the clear must move entry by entry.
template <typename Fill>
bool depth_clear_direct(const DepthCellAddresses& a, uint16_t handle, Fill fill)
{
    constexpr uint32_t LAST = uint32_t(SCREEN_BYTES - 1) * DEPTH_ENTRY_BYTES;
    if (!depth_cell_holds(a.zero_end)) return false;
    uint8_t* first = xms_fast_block_end(handle, 0);
    if (first == nullptr || xms_fast_block_end(handle, LAST) == nullptr) return false;
    fill(first);
    xms_fill_move_block(&xms_move_block, DEPTH_ENTRY_BYTES, 0, a.zero, handle, LAST);
    xms_fast_succeed();
    return true;
}

}  // namespace rv
