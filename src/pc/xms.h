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

// The emulated driver: 64 MiB to give and 32 handles, as a plain driver set up
// without options offers.
constexpr uint32_t XMS_DEFAULT_CAPACITY_KB = 65536;
constexpr int XMS_HANDLE_COUNT = 32;

// Error codes the driver reports (its BL after a failed call).
constexpr uint8_t XMS_ERROR_OUT_OF_MEMORY = 0xA0;
constexpr uint8_t XMS_ERROR_OUT_OF_HANDLES = 0xA1;
constexpr uint8_t XMS_ERROR_BAD_HANDLE = 0xA2;
constexpr uint8_t XMS_ERROR_BAD_SOURCE_HANDLE = 0xA3;
constexpr uint8_t XMS_ERROR_BAD_SOURCE_OFFSET = 0xA4;
constexpr uint8_t XMS_ERROR_BAD_DEST_HANDLE = 0xA5;
constexpr uint8_t XMS_ERROR_BAD_DEST_OFFSET = 0xA6;
constexpr uint8_t XMS_ERROR_BAD_LENGTH = 0xA7;

extern XmsMoveBlock xms_move_block;
extern uint32_t xms_entry;  // the driver's far entry point, seg:off; set by xms_init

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
// A move naming program memory is bounds-checked against the one registered
// region it falls in and fails (invalid offset) outside every region. Returns
// 0 when the address space or the region table is used up.
uint32_t xms_register_conventional(void* p, size_t bytes);
// Forget every block and registration and go back to the default capacity
// (tests).
void xms_reset();
// Changes with every xms_reset, so that a holder of registered addresses can
// tell when it must register again.
uint32_t xms_epoch();

}  // namespace rv
