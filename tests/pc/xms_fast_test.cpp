// The inline move against the driver's own: the same moves from the same
// state leave the same bytes, result and error, whether the inline move does
// them itself or hands them on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/xms.h"
#include "pc/xms_fast.h"

namespace rv {
namespace {

constexpr uint16_t BLOCK_KB = 1;
constexpr uint32_t BLOCK_BYTES = BLOCK_KB * 1024;

// Program memory the moves name: two 6-byte cells and a staging area.
struct Program {
    uint8_t cell_a[6];
    uint8_t cell_b[6];
    std::vector<uint8_t> stage = std::vector<uint8_t>(BLOCK_BYTES);
    uint32_t a = 0, b = 0, stage_at = 0;
    uint16_t handle = 0, second = 0;
};

// A fresh driver with a patterned block and cells; the same every time.
void set_up(Program& p)
{
    xms_reset();
    xms_init();
    p.handle = xms_alloc(BLOCK_KB);
    p.second = xms_alloc(BLOCK_KB);
    p.a = xms_register_conventional(p.cell_a, sizeof p.cell_a);
    p.b = xms_register_conventional(p.cell_b, sizeof p.cell_b);
    p.stage_at = xms_register_conventional(p.stage.data(), p.stage.size());
    for (uint32_t i = 0; i < BLOCK_BYTES; ++i) p.stage[i] = uint8_t(i * 13 + 7);
    XmsMoveBlock fill{BLOCK_BYTES, 0, p.stage_at, p.handle, 0};
    xms_move(&fill);
    for (int i = 0; i < 6; ++i) {
        p.cell_a[i] = uint8_t(0xA0 + i);
        p.cell_b[i] = uint8_t(0xB0 + i);
    }
}

// Everything a move can have changed.
struct Seen {
    std::vector<uint8_t> block, cell_a, cell_b;
    uint32_t result;
    uint8_t error;
    bool operator==(const Seen&) const = default;
};

Seen look(Program& p)
{
    Seen s;
    s.result = xms_last_result();
    s.error = xms_last_error();
    XmsMoveBlock out{BLOCK_BYTES, p.handle, 0, 0, p.stage_at};
    xms_move(&out);
    s.block = p.stage;
    s.cell_a.assign(p.cell_a, p.cell_a + 6);
    s.cell_b.assign(p.cell_b, p.cell_b + 6);
    return s;
}

enum End { CELL_A, CELL_B, BLOCK, SECOND_BLOCK, FREED_BLOCK, NO_SUCH_HANDLE };

struct MoveCase {
    const char* what;
    uint32_t length;
    End source;
    uint32_t source_offset;  // within a block
    End dest;
    uint32_t dest_offset;
    bool stale_hint;  // the hint was resolved before a reset of the driver
};

void name_end(Program& p, End e, uint32_t offset, uint16_t& handle, uint32_t& at)
{
    switch (e) {
    case CELL_A: handle = 0; at = p.a; return;
    case CELL_B: handle = 0; at = p.b; return;
    case BLOCK: handle = p.handle; at = offset; return;
    case SECOND_BLOCK: handle = p.second; at = offset; return;
    case FREED_BLOCK:
        xms_free(p.second);
        handle = p.second;
        at = offset;
        return;
    case NO_SUCH_HANDLE: handle = 40; at = offset; return;
    }
}

// The driver's own move, the inline move on fields set one by one, and the
// inline move on the block filled whole and read back as two words.
enum class Mover { DRIVER, FAST_FIELDS, FAST_WORDS };

Seen run(const MoveCase& c, Mover mover)
{
    static Program p;
    set_up(p);
    XmsProgramEnd hint = xms_resolve_program_end(p.a);
    if (c.stale_hint) {
        set_up(p);
        // The old cell address now names the same cell again, but the hint
        // belongs to a driver state that is gone.
        hint.bytes = p.cell_b;
    }
    XmsMoveBlock block{};
    block.Length = c.length;
    uint16_t handle = 0;
    uint32_t at = 0;
    name_end(p, c.source, c.source_offset, handle, at);
    block.SourceHandle = handle;
    block.SourceOffset = at;
    name_end(p, c.dest, c.dest_offset, handle, at);
    block.DestHandle = handle;
    block.DestOffset = at;
    uint64_t moved = 0;
    switch (mover) {
    case Mover::DRIVER: xms_move(&block); break;
    case Mover::FAST_FIELDS: xms_move_fast(&block, hint); break;
    case Mover::FAST_WORDS: {
        XmsMoveBlock filled;
        std::memset(&filled, 0xEE, sizeof filled);
        xms_fill_move_block(&filled, block.Length, block.SourceHandle, block.SourceOffset,
                            block.DestHandle, block.DestOffset);
        if (!xms_move_fast_words(&filled, hint, moved)) {
            xms_move(&filled);
            break;
        }
        // What the inline move hands back is what it moved: the hinted cell
        // holds those six bytes afterwards, as source or as destination;
        // byte 0 is the lowest, whatever the host's byte order.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(uint8_t(moved >> 8 * i), p.cell_a[i]) << c.what << " " << i;
        EXPECT_EQ(moved >> 48, 0u) << c.what;
        break;
    }
    }
    return look(p);
}

TEST(XmsFastTest, EveryMoveEndsAsTheDriversOwn)
{
    const MoveCase cases[] = {
        {"cell to block", 6, CELL_A, 0, BLOCK, 600, false},
        {"block to cell", 6, BLOCK, 600, CELL_A, 0, false},
        {"the block's last six bytes", 6, BLOCK, BLOCK_BYTES - 6, CELL_A, 0, false},
        {"source one past the end", 6, BLOCK, BLOCK_BYTES - 5, CELL_A, 0, false},
        {"destination one past the end", 6, CELL_A, 0, BLOCK, BLOCK_BYTES - 5, false},
        {"offset wrapping 32 bits", 6, CELL_A, 0, BLOCK, 0xFFFF'FFFE, false},
        {"freed destination", 6, CELL_A, 0, FREED_BLOCK, 0, false},
        {"freed source", 6, FREED_BLOCK, 0, CELL_A, 0, false},
        {"handle out of range", 6, NO_SUCH_HANDLE, 0, CELL_A, 0, false},
        {"odd length", 5, CELL_A, 0, BLOCK, 0, false},
        {"other even length", 4, CELL_A, 0, BLOCK, 0, false},
        {"cell not hinted", 6, CELL_B, 0, BLOCK, 12, false},
        {"cell to cell", 6, CELL_A, 0, CELL_B, 0, false},
        {"block to block", 6, BLOCK, 3, SECOND_BLOCK, 9, false},
        {"hint from before a reset", 6, CELL_A, 0, BLOCK, 30, true},
        {"hint from before a reset, into the cell", 6, BLOCK, 30, CELL_A, 0, true},
    };
    for (const MoveCase& c : cases) {
        const Seen general = run(c, Mover::DRIVER);
        EXPECT_TRUE(general == run(c, Mover::FAST_FIELDS)) << c.what;
        EXPECT_TRUE(general == run(c, Mover::FAST_WORDS)) << c.what;
    }
    xms_reset();
}

TEST(XmsFastTest, FillingTheBlockWholeSetsTheFiveFields)
{
    struct Fields {
        uint32_t length;
        uint16_t source_handle;
        uint32_t source_offset;
        uint16_t dest_handle;
        uint32_t dest_offset;
    };
    const Fields cases[] = {
        {6, 0, 0x0100'0000, 1, 383'994},
        {6, 1, 1920, 0, 0x0102'0000},
        {0xFFFF'FFFF, 0xFFFF, 0xFFFF'FFFF, 0xFFFF, 0xFFFF'FFFF},
        {0x0102'0304, 0x0506, 0x0708'090A, 0x0B0C, 0x0D0E'0F10},
        {0, 0, 0, 0, 0},
    };
    for (const Fields& f : cases) {
        XmsMoveBlock by_field;
        std::memset(&by_field, 0xEE, sizeof by_field);
        by_field.Length = f.length;
        by_field.SourceHandle = f.source_handle;
        by_field.SourceOffset = f.source_offset;
        by_field.DestHandle = f.dest_handle;
        by_field.DestOffset = f.dest_offset;
        XmsMoveBlock whole;
        std::memset(&whole, 0x11, sizeof whole);
        xms_fill_move_block(&whole, f.length, f.source_handle, f.source_offset, f.dest_handle,
                            f.dest_offset);
        EXPECT_EQ(std::memcmp(&by_field, &whole, sizeof whole), 0) << f.source_offset;
    }
}

TEST(XmsFastTest, HintedMovesCopyTheSixBytesAndReportSuccess)
{
    // The driver's own move first fails, so that a success here is the
    // inline move's.
    Program p;
    set_up(p);
    const XmsProgramEnd hint = xms_resolve_program_end(p.a);
    ASSERT_EQ(hint.bytes, p.cell_a);
    XmsMoveBlock bad{5, 0, p.a, p.handle, 0};
    xms_move(&bad);
    ASSERT_EQ(xms_last_result(), 0u);
    XmsMoveBlock to_block{6, 0, p.a, p.handle, 100};
    xms_move_fast(&to_block, hint);
    EXPECT_EQ(xms_last_result(), 1u);
    EXPECT_EQ(xms_last_error(), 0);
    std::memset(p.cell_a, 0, 6);
    XmsMoveBlock back{6, p.handle, 100, 0, p.a};
    xms_move_fast(&back, hint);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(p.cell_a[i], uint8_t(0xA0 + i));
    xms_reset();
}

}  // namespace
}  // namespace rv
