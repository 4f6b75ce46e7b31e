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

#include "pc/little_endian.h"
#include "pc/xms.h"

namespace rv {

// What the inline move reads of the emulated driver; the driver keeps it
// current on every allocation, release and reset.
struct XmsFastView {
    uint8_t* block_bytes[XMS_HANDLE_COUNT + 1] = {};  // by handle; null when not held
    uint64_t block_size[XMS_HANDLE_COUNT + 1] = {};
    // The driver's AX after the last call (1 = success) in the low 32 bits,
    // its BL in the next 8: one word, so that a move checks it with one load.
    uint64_t status = 0;
    uint32_t epoch = 1;   // as xms_epoch()
};

extern XmsFastView xms_fast_view;

constexpr uint32_t XMS_FAST_LENGTH = 6;

inline uint64_t xms_status_word(uint32_t result, uint8_t error)
{
    return uint64_t(result) | uint64_t(error) << 32;
}

constexpr uint64_t XMS_STATUS_SUCCESS = 1;  // AX 1, BL 0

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

// The block's five fields as two little-endian words, written and read
// whole on a little-endian host: two stores where five narrower ones would queue up, the second
// word holding the high half of SourceOffset.
struct XmsMoveWords {
    uint64_t low, high;
};

inline XmsMoveWords xms_move_words(uint32_t length, uint16_t source_handle,
                                   uint32_t source_offset, uint16_t dest_handle,
                                   uint32_t dest_offset)
{
    return XmsMoveWords{
        uint64_t(length) | uint64_t(source_handle) << 32 | uint64_t(source_offset & 0xFFFF) << 48,
        uint64_t(source_offset >> 16) | uint64_t(dest_handle) << 16 | uint64_t(dest_offset) << 32};
}

// Sets all five fields of the block at once.
inline void xms_fill_move_block(XmsMoveBlock* block, uint32_t length, uint16_t source_handle,
                                uint32_t source_offset, uint16_t dest_handle,
                                uint32_t dest_offset)
{
    if constexpr (std::endian::native != std::endian::little) {
        // The words are the fields' little-endian bytes; a big-endian host
        // stores its fields the other way round, one by one.
        block->Length = length;
        block->SourceHandle = source_handle;
        block->SourceOffset = source_offset;
        block->DestHandle = dest_handle;
        block->DestOffset = dest_offset;
        return;
    }
    const XmsMoveWords w =
        xms_move_words(length, source_handle, source_offset, dest_handle, dest_offset);
    static_assert(sizeof w == sizeof *block);
    std::memcpy(reinterpret_cast<uint8_t*>(block), &w.low, 8);
    std::memcpy(reinterpret_cast<uint8_t*>(block) + 8, &w.high, 8);
}

// The driver reports success; a word already saying so is left as it is,
// which spares a store on every move of a run of successful ones.
inline void xms_fast_succeed()
{
    XmsFastView& v = xms_fast_view;
    if (v.status != XMS_STATUS_SUCCESS) [[unlikely]]
        v.status = XMS_STATUS_SUCCESS;
}

// Reads all six bytes before writing any, as through a copy; four and two,
// so that a reader of the same widths gets them straight from the stores.
// Returns them as the low 48 bits of an integer.
inline uint64_t xms_fast_copy(uint8_t* dest, const uint8_t* source)
{
    uint32_t low;
    uint16_t high;
    std::memcpy(&low, source, 4);
    std::memcpy(&high, source + 4, 2);
    std::memcpy(dest, &low, 4);
    std::memcpy(dest + 4, &high, 2);
    return uint64_t(little_endian(low)) | uint64_t(little_endian(high)) << 32;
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
// block and from a block to the hint's cell, given the five fields as read
// from the move block. True when the move is done (moved then holds the six
// bytes moved); false, with nothing touched, when the driver must answer it.
inline bool xms_move_fast_try(uint32_t length, uint16_t source_handle, uint32_t source_offset,
                              uint16_t dest_handle, uint32_t dest_offset,
                              const XmsProgramEnd& hint, uint64_t& moved)
{
    const bool hint_holds = hint.epoch == xms_fast_view.epoch && hint.bytes != nullptr;
    if (length != XMS_FAST_LENGTH || !hint_holds) [[unlikely]]
        return false;
    if (source_handle == 0 && source_offset == hint.address) {
        uint8_t* dest = xms_fast_block_end(dest_handle, dest_offset);
        if (dest == nullptr) [[unlikely]]
            return false;
        moved = xms_fast_copy(dest, hint.bytes);
    } else if (dest_handle == 0 && dest_offset == hint.address) {
        const uint8_t* source = xms_fast_block_end(source_handle, source_offset);
        if (source == nullptr) [[unlikely]]
            return false;
        moved = xms_fast_copy(hint.bytes, source);
    } else {
        return false;
    }
    xms_fast_succeed();
    return true;
}

// The move of a block whose fields were all just set with
// xms_fill_move_block: read back as the same two words, so that each load
// meets a store of its own width.
inline bool xms_move_fast_words(const XmsMoveBlock* block, const XmsProgramEnd& hint,
                                uint64_t& moved)
{
    if constexpr (std::endian::native != std::endian::little) {
        return xms_move_fast_try(block->Length, block->SourceHandle, block->SourceOffset,
                                 block->DestHandle, block->DestOffset, hint, moved);
    }
    uint64_t low, high;
    std::memcpy(&low, reinterpret_cast<const uint8_t*>(block), 8);
    std::memcpy(&high, reinterpret_cast<const uint8_t*>(block) + 8, 8);
    return xms_move_fast_try(uint32_t(low), uint16_t(low >> 32),
                             uint32_t(low >> 48) | uint32_t(high << 16), uint16_t(high >> 16),
                             uint32_t(high >> 32), hint, moved);
}

// The move of a block whose fields were set one by one (a loop that changes
// one field between moves): read field by field, each load meeting the store
// of its own field.
inline void xms_move_fast(XmsMoveBlock* block, const XmsProgramEnd& hint)
{
    uint64_t moved;
    if (!xms_move_fast_try(block->Length, block->SourceHandle, block->SourceOffset,
                           block->DestHandle, block->DestOffset, hint, moved)) [[unlikely]]
        xms_move(block);
}

}  // namespace rv
