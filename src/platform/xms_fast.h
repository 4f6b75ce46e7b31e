// xms_fast.h - the driver's move, inline, for the 6-byte moves of the depth
// buffer
//
// xms_move_fast does what xms_move does: it reads the five fields of the move
// block as they stand, finds both ends through the driver's own tables (the
// blocks by handle, program memory by registered region) and copies Length
// bytes as if through a copy, then reports success. It handles only moves of
// 6 bytes whose two ends it finds at once; every other move, and every move
// that would fail, is handed to xms_move, which answers it (and sets the
// error) in the general way.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/xms.h"

namespace rv {

constexpr int XMS_FAST_REGIONS = 4;

// What the inline move reads of the emulated driver; the driver keeps it
// current on every allocation, release, registration and reset.
struct XmsFastView {
    uint8_t* block_bytes[XMS_HANDLE_COUNT + 1] = {};  // by handle; null when not held
    uint64_t block_size[XMS_HANDLE_COUNT + 1] = {};
    // The first regions of program memory registered, in registration order
    // (they never share a byte, so the first that holds an end is the one).
    uint8_t* region_base[XMS_FAST_REGIONS] = {};
    uint64_t region_linear[XMS_FAST_REGIONS] = {};
    uint64_t region_size[XMS_FAST_REGIONS] = {};
    int region_count = 0;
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

// The host bytes of one end of a 6-byte move, or null when the inline move
// cannot name them (the general move then decides). A handle-0 offset equal
// to the hint's address takes the hint's bytes.
inline uint8_t* xms_fast_end(uint16_t handle, uint32_t offset, const XmsProgramEnd& hint)
{
    const XmsFastView& v = xms_fast_view;
    if (handle == 0 && offset == hint.address && hint.epoch == v.epoch && hint.bytes != nullptr)
        return hint.bytes;
    if (handle != 0) {
        if (handle > XMS_HANDLE_COUNT || v.block_bytes[handle] == nullptr) return nullptr;
        if (uint64_t(offset) + XMS_FAST_LENGTH > v.block_size[handle]) return nullptr;
        return v.block_bytes[handle] + offset;
    }
    // A real-mode address: segment in the high 16 bits, offset in the low.
    const uint64_t linear = uint64_t(offset >> 16) * 16 + (offset & 0xFFFF);
    for (int i = 0; i < v.region_count; ++i)
        if (linear >= v.region_linear[i] &&
            linear - v.region_linear[i] + XMS_FAST_LENGTH <= v.region_size[i])
            return v.region_base[i] + (linear - v.region_linear[i]);
    return nullptr;
}

inline void xms_move_fast(XmsMoveBlock* block, const XmsProgramEnd& hint = XmsProgramEnd{})
{
    if (block->Length == XMS_FAST_LENGTH) {
        const uint8_t* source = xms_fast_end(block->SourceHandle, block->SourceOffset, hint);
        uint8_t* dest = xms_fast_end(block->DestHandle, block->DestOffset, hint);
        if (source != nullptr && dest != nullptr) {
            // Read all six bytes before writing any: the ends may overlap.
            // Four and two, so that a reader of the same widths gets them
            // straight from the stores.
            uint32_t low;
            uint16_t high;
            std::memcpy(&low, source, 4);
            std::memcpy(&high, source + 4, 2);
            std::memcpy(dest, &low, 4);
            std::memcpy(dest + 4, &high, 2);
            xms_fast_view.result = 1;
            xms_fast_view.error = 0;
            return;
        }
    }
    xms_move(block);
}

}  // namespace rv
