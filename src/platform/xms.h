// xms.h - the program's interface to the extended-memory driver, and the
// emulated driver behind it
//
// XmsMoveBlock is the 16-byte move structure of the XMS standard, little
// endian, no padding. A handle of 0 names the program's own memory; its offset
// is then a real-mode address, segment in the high 16 bits, offset in the low.
// Program memory that a move may name is registered with
// xms_register_conventional, which hands out such an address.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rv {

struct __attribute__((packed)) XmsMoveBlock {
    uint32_t Length;
    uint16_t SourceHandle;
    uint32_t SourceOffset;
    uint16_t DestHandle;
    uint32_t DestOffset;
};
static_assert(sizeof(XmsMoveBlock) == 16);

constexpr uint16_t XMS_BLOCK_KB = 38401;

extern XmsMoveBlock xms_move_block;

void xms_init();
uint16_t xms_alloc(uint16_t kilobytes);  // 0 when no block could be had
void xms_move(XmsMoveBlock* block);
void xms_free(uint16_t handle);

// The emulated driver's side: how much extended memory it has to give
// (kilobytes), the outcome of the last call (1 = success, as the driver's AX),
// and the registration of program memory for handle-0 moves.
void xms_set_capacity_kb(uint32_t kilobytes);
uint32_t xms_last_result();
uint8_t xms_last_error();
uint32_t xms_register_conventional(void* p, size_t bytes);
void xms_reset();  // forget every block and registration (tests)

}  // namespace rv
