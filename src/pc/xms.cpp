// xms.cpp - the emulated extended-memory driver: its handles, blocks, the
// program-side addresses it knows, and its moves
#include "pc/xms.h"

#include <cstring>
#include <memory>
#include <new>

#include "pc/xms_fast.h"

namespace rv {

// On a 16-byte boundary, so that neither of its two words crosses a cache line.
alignas(16) XmsMoveBlock xms_move_block;
uint32_t xms_entry;
XmsFastView xms_fast_view;

namespace {

constexpr uint8_t XMS_OK = 0x00;

// Where the driver's entry point appears to live; only its being set matters.
constexpr uint32_t XMS_ENTRY_ADDRESS = 0xC800'0010;

// Program memory is handed out as paragraphs of a real-mode address space,
// starting above the interrupt table and the BIOS data. A region's start must
// be a seg:0 address; its end may run past the first megabyte, as a move's
// linear address is worked out in full.
constexpr uint32_t CONVENTIONAL_FIRST = 0x0'1000;
constexpr uint32_t CONVENTIONAL_LAST_START = 0xF'FFF0;
constexpr int MAX_REGIONS = 64;

// A block's storage starts on a cache line, so that the threads drawing
// neighbouring depth rows (whole lines each) never write one line together.
constexpr std::align_val_t STORAGE_ALIGNMENT{64};
struct StorageDelete {
    void operator()(uint8_t* p) const { ::operator delete[](p, STORAGE_ALIGNMENT); }
};

struct Block {
    // left uninitialised: untouched pages cost nothing
    std::unique_ptr<uint8_t[], StorageDelete> bytes;
    uint64_t size = 0;
    uint32_t kilobytes = 0;
    bool used = false;
};

struct Region {
    uint8_t* base;
    uint64_t linear;  // linear address of base
    uint64_t size;
};

struct Driver {
    Block blocks[XMS_HANDLE_COUNT];
    uint32_t capacity_kb = XMS_DEFAULT_CAPACITY_KB;
    uint32_t used_kb = 0;
    Region regions[MAX_REGIONS];
    int region_count = 0;
    uint64_t next_linear = CONVENTIONAL_FIRST;
    uint32_t epoch = 1;
};

Driver driver;

// The outcome of the last call (AX, BL) lives in the view, so that the inline
// move reports it in the same place.
void succeed()
{
    xms_fast_view.status = xms_status_word(1, XMS_OK);
}

void fail(uint8_t code)
{
    xms_fast_view.status = xms_status_word(0, code);
}

// The view's copy of the handle's block, after every change to it.
void show_block(int slot)
{
    const Block& b = driver.blocks[slot];
    xms_fast_view.block_bytes[slot + 1] = b.used ? b.bytes.get() : nullptr;
    xms_fast_view.block_size[slot + 1] = b.used ? b.size : 0;
}

Block* block_of(uint16_t handle)
{
    if (handle == 0 || handle > XMS_HANDLE_COUNT) return nullptr;
    Block& b = driver.blocks[handle - 1];
    return b.used ? &b : nullptr;
}

// The program memory that [linear, linear + length) lies wholly inside, or
// null. The depth buffer's cells are registered first, so the hot moves find
// theirs at once.
uint8_t* conventional_bytes(uint32_t address, uint32_t length)
{
    uint64_t linear = uint64_t(address >> 16) * 16 + (address & 0xFFFF);
    for (int i = 0; i < driver.region_count; ++i) {
        const Region& r = driver.regions[i];
        if (linear >= r.linear && linear - r.linear + length <= r.size)
            return r.base + (linear - r.linear);
    }
    return nullptr;
}

}  // namespace

uint8_t* xms_conventional_bytes(uint32_t address, uint32_t length)
{
    return conventional_bytes(address, length);
}

namespace {

// One end of a move as a host pointer, or null when the bytes it names do not
// all lie inside one block or one registered region.
uint8_t* end_bytes(uint16_t handle, uint32_t offset, uint32_t length, bool& bad_handle)
{
    bad_handle = false;
    if (handle == 0) return conventional_bytes(offset, length);
    Block* b = block_of(handle);
    if (!b) {
        bad_handle = true;
        return nullptr;
    }
    if (uint64_t(offset) + length > b->size) return nullptr;
    return b->bytes.get() + offset;
}

}  // namespace

void xms_init()
{
    xms_entry = XMS_ENTRY_ADDRESS;
}

uint16_t xms_alloc(uint16_t kilobytes)
{
    int free_slot = -1;
    for (int i = 0; i < XMS_HANDLE_COUNT && free_slot < 0; ++i)
        if (!driver.blocks[i].used) free_slot = i;
    if (free_slot < 0) {
        fail(XMS_ERROR_OUT_OF_HANDLES);
        return 0;
    }
    if (uint64_t(driver.used_kb) + kilobytes > driver.capacity_kb) {
        fail(XMS_ERROR_OUT_OF_MEMORY);
        return 0;
    }
    Block& b = driver.blocks[free_slot];
    uint64_t size = uint64_t(kilobytes) * 1024;
    if (size > 0) {
        b.bytes.reset(static_cast<uint8_t*>(::operator new[](size, STORAGE_ALIGNMENT, std::nothrow)));
        if (!b.bytes) {
            fail(XMS_ERROR_OUT_OF_MEMORY);
            return 0;
        }
    }
    b.size = size;
    b.kilobytes = kilobytes;
    b.used = true;
    driver.used_kb += kilobytes;
    show_block(free_slot);
    succeed();
    return uint16_t(free_slot + 1);
}

void xms_move(XmsMoveBlock* block)
{
    const uint32_t length = block->Length;
    if (length & 1) {
        fail(XMS_ERROR_BAD_LENGTH);
        return;
    }
    bool bad_handle;
    const uint8_t* source = end_bytes(block->SourceHandle, block->SourceOffset, length, bad_handle);
    if (!source) {
        fail(bad_handle ? XMS_ERROR_BAD_SOURCE_HANDLE : XMS_ERROR_BAD_SOURCE_OFFSET);
        return;
    }
    uint8_t* dest = end_bytes(block->DestHandle, block->DestOffset, length, bad_handle);
    if (!dest) {
        fail(bad_handle ? XMS_ERROR_BAD_DEST_HANDLE : XMS_ERROR_BAD_DEST_OFFSET);
        return;
    }
    // Overlapping ends are moved as if through a copy, in either direction.
    std::memmove(dest, source, length);
    succeed();
}

void xms_free(uint16_t handle)
{
    Block* b = block_of(handle);
    if (!b) {
        fail(XMS_ERROR_BAD_HANDLE);
        return;
    }
    b->bytes.reset();
    driver.used_kb -= b->kilobytes;
    b->size = 0;
    b->kilobytes = 0;
    b->used = false;
    show_block(int(handle) - 1);
    succeed();
}

void xms_set_capacity_kb(uint32_t kilobytes)
{
    driver.capacity_kb = kilobytes;
}

uint32_t xms_last_result()
{
    return uint32_t(xms_fast_view.status);
}

uint8_t xms_last_error()
{
    return uint8_t(xms_fast_view.status >> 32);
}

uint32_t xms_register_conventional(void* p, size_t bytes)
{
    uint64_t linear = driver.next_linear;
    if (driver.region_count == MAX_REGIONS || linear > CONVENTIONAL_LAST_START) return 0;
    driver.regions[driver.region_count++] = Region{static_cast<uint8_t*>(p), linear, bytes};
    // The next region starts on a fresh paragraph, so regions never share a byte.
    driver.next_linear = (linear + bytes + 15) / 16 * 16;
    if (bytes == 0) driver.next_linear += 16;
    return uint32_t(linear / 16) << 16;
}

uint32_t xms_epoch()
{
    return driver.epoch;
}

void xms_reset()
{
    uint32_t epoch = driver.epoch;
    for (Block& b : driver.blocks) b = Block{};
    driver.capacity_kb = XMS_DEFAULT_CAPACITY_KB;
    driver.used_kb = 0;
    driver.region_count = 0;
    driver.next_linear = CONVENTIONAL_FIRST;
    driver.epoch = epoch + 1;
    xms_fast_view = XmsFastView{};
    xms_fast_view.status = xms_status_word(0, XMS_OK);
    xms_fast_view.epoch = driver.epoch;
}

}  // namespace rv
