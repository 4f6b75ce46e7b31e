// xms_fast.h - the driver's move, inline, for the 6-byte moves of the depth
// buffer
//
// xms_move_fast does what xms_move does: it reads the five fields of the move
// block as they stand, finds both ends (the block by its handle and bounds,
// the program memory by its registered address) and copies Length bytes as
// if through a copy, then reports success. It does so itself for moves of 6
// bytes between one program cell, resolved once through the driver's
// registrations (XmsProgramEnd), and a block; every other move, and every
// such move that would fail, is handed to xms_move, which answers it (and
// sets the error) in the general way.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/xms.h"

namespace rv {

// What the inline move reads of the emulated driver; the driver keeps it
// current on every allocation, release and reset.
struct XmsFastView {
    uint8_t* block_bytes[XMS_HANDLE_COUNT + 1] = {};  // by handle; null when not held
    uint64_t block_size[XMS_HANDLE_COUNT + 1] = {};
    uint32_t result = 0;  // the driver's AX after the last call, 1 = success
    uint8_t error = 0;    // its BL
    uint32_t epoch = 1;   // as xms_epoch()
};

extern XmsFastView xms_fast_view;

constexpr uint32_t XMS_FAST_LENGTH = 6;

// A handle-0 address resolved once through the driver's registrations, for a
// caller that moves to or from the same cell again and again; it holds for the
// driver epoch it was resolved in.
struct XmsProgramEnd {
    uint32_t address = 0;
    uint8_t* bytes = nullptr;
    uint32_t epoch = 0;
};

// The registered program memory that [address, address + length) lies wholly
// inside, as host bytes, or null.
uint8_t* xms_conventional_bytes(uint32_t address, uint32_t length);

inline XmsProgramEnd xms_resolve_program_end(uint32_t address)
{
    return XmsProgramEnd{address, xms_conventional_bytes(address, XMS_FAST_LENGTH),
                         xms_fast_view.epoch};
}

inline void xms_fast_copy(uint8_t* dest, const uint8_t* source)
{
    // Read all six bytes before writing any, as through a copy; four and two,
    // so that a reader of the same widths gets them straight from the stores.
    uint32_t low;
    uint16_t high;
    std::memcpy(&low, source, 4);
    std::memcpy(&high, source + 4, 2);
    std::memcpy(dest, &low, 4);
    std::memcpy(dest + 4, &high, 2);
    xms_fast_view.result = 1;
    xms_fast_view.error = 0;
}

// The block end of a move: its host bytes when the handle is held and the six
// bytes at offset lie inside its block, else null.
inline uint8_t* xms_fast_block_end(uint16_t handle, uint32_t offset)
{
    const XmsFastView& v = xms_fast_view;
    if (uint32_t(handle) - 1 >= uint32_t(XMS_HANDLE_COUNT)) return nullptr;
    uint8_t* bytes = v.block_bytes[handle];
    if (bytes == nullptr || uint64_t(offset) + XMS_FAST_LENGTH > v.block_size[handle])
        return nullptr;
    return bytes + offset;
}

// The two shapes the hint covers, a 6-byte move from the hint's cell to a
// block and from a block to the hint's cell, are done here; every other move,
// and any of these that would fail, by xms_move.
inline void xms_move_fast(XmsMoveBlock* block, const XmsProgramEnd& hint)
{
    const uint32_t length = block->Length;
    const uint16_t source_handle = block->SourceHandle;
    const uint32_t source_offset = block->SourceOffset;
    const uint16_t dest_handle = block->DestHandle;
    const uint32_t dest_offset = block->DestOffset;
    const bool hint_holds = hint.epoch == xms_fast_view.epoch && hint.bytes != nullptr;
    if (length == XMS_FAST_LENGTH && hint_holds) [[likely]] {
        if (source_handle == 0 && source_offset == hint.address) {
            if (uint8_t* dest = xms_fast_block_end(dest_handle, dest_offset)) [[likely]] {
                xms_fast_copy(dest, hint.bytes);
                return;
            }
        } else if (dest_handle == 0 && dest_offset == hint.address) {
            if (const uint8_t* source = xms_fast_block_end(source_handle, source_offset))
                [[likely]] {
                xms_fast_copy(hint.bytes, source);
                return;
            }
        }
    }
    xms_move(block);
}

}  // namespace rv
