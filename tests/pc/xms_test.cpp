// xms_test.cpp - the emulated extended-memory driver: blocks, handles,
// capacity, moves and their failures
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pc/xms.h"

namespace rv {
namespace {

// Drives the emulated extended-memory driver through its public calls and checks the result and
// error it leaves behind. The driver's state is global, so the fixture resets and initialises it
// before each test and resets it again afterwards. Tests allocate blocks, register their own
// buffers to get program addresses, then move bytes between the two. The outcome of a call is read
// from the driver's last result and error, so a status check has to come before the next driver
// call.
class XmsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        xms_reset();
        xms_init();
    }
    void TearDown() override { xms_reset(); }

    // A handle of 0 makes its offset a program address, segment in the high 16 bits and offset in
    // the low 16; with any other handle it is a byte offset into that block. The outcome is left
    // in the driver for the caller to check.
    static void move(uint32_t length, uint16_t sh, uint32_t so, uint16_t dh, uint32_t d_o)
    {
        XmsMoveBlock b{length, sh, so, dh, d_o};
        xms_move(&b);
    }

    static void expect_success()
    {
        EXPECT_EQ(xms_last_result(), 1u);
        EXPECT_EQ(xms_last_error(), 0);
    }

    static void expect_failure(uint8_t code)
    {
        EXPECT_EQ(xms_last_result(), 0u);
        EXPECT_EQ(xms_last_error(), code);
    }
};

// Bytes step by 7 modulo 256, so seed 3 gives 3, 10, 17. As 7 is odd, no value recurs within 256
// bytes, and a copy shifted by a few bytes shows up as a mismatch.
std::vector<uint8_t> pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
    return v;
}

TEST_F(XmsTest, InitSetsTheEntryPoint)
{
    // SetUp has already initialised the driver, so the entry point is cleared first to prove that
    // this call sets it.
    xms_entry = 0;
    xms_init();
    EXPECT_NE(xms_entry, 0u);
}

TEST_F(XmsTest, BlocksHoldAtLeastTheKilobytesAsked)
{
    std::vector<uint8_t> buf = pattern(64, 3);
    const uint32_t at = xms_register_conventional(buf.data(), buf.size());
    for (uint16_t kb : {uint16_t(1), uint16_t(375), XMS_BLOCK_KB, uint16_t(65535)}) {
        const uint16_t h = xms_alloc(kb);
        ASSERT_NE(h, 0) << kb;
        expect_success();
        const uint32_t end = uint32_t(kb) * 1024;
        // For 1 KB the end is 1024: two bytes at 1022 finish exactly there and fit, while two at
        // 1023 would reach 1025.
        move(2, 0, at, h, end - 2);  // the last two bytes
        expect_success();
        move(2, 0, at, h, end - 1);  // one past the end
        expect_failure(XMS_ERROR_BAD_DEST_OFFSET);
        xms_free(h);
        expect_success();
    }
    EXPECT_EQ(uint32_t(XMS_BLOCK_KB) * 1024, 39322624u);
}

TEST_F(XmsTest, CapacityIsEnforcedAndGivenBackOnFree)
{
    xms_set_capacity_kb(1000);
    const uint16_t a = xms_alloc(600);
    ASSERT_NE(a, 0);
    // 600 + 401 exceeds 1000, while 600 + 400 below fills it exactly. The refused request must not
    // use up any capacity, or the 400 would fail too.
    EXPECT_EQ(xms_alloc(401), 0);
    expect_failure(XMS_ERROR_OUT_OF_MEMORY);
    const uint16_t b = xms_alloc(400);
    EXPECT_NE(b, 0);
    EXPECT_NE(b, a);
    xms_free(a);
    EXPECT_NE(xms_alloc(600), 0);

    // The default capacity holds one depth block but not two.
    xms_reset();
    // The reset has dropped the 1000 KB limit, and blocks can be allocated again without another
    // xms_init.
    EXPECT_NE(xms_alloc(XMS_BLOCK_KB), 0);
    EXPECT_EQ(xms_alloc(XMS_BLOCK_KB), 0);
    expect_failure(XMS_ERROR_OUT_OF_MEMORY);
}

TEST_F(XmsTest, HandleTableRunsOut)
{
    std::vector<uint16_t> handles;
    for (int i = 0; i < XMS_HANDLE_COUNT; ++i) {
        const uint16_t h = xms_alloc(1);
        ASSERT_NE(h, 0);
        // Handles must be distinct while they are all live, so each new one is compared with those
        // before it.
        for (uint16_t other : handles) ASSERT_NE(h, other);
        handles.push_back(h);
    }
    EXPECT_EQ(xms_alloc(1), 0);
    expect_failure(XMS_ERROR_OUT_OF_HANDLES);
    // Giving back one handle from the middle must be enough for the next allocation to succeed.
    xms_free(handles[5]);
    EXPECT_NE(xms_alloc(1), 0);
}

TEST_F(XmsTest, FreeTakesTheHandleAsGivenAndOnlyOnce)
{
    const uint16_t h = xms_alloc(4);
    ASSERT_NE(h, 0);
    std::vector<uint8_t> buf(16);
    const uint32_t at = xms_register_conventional(buf.data(), buf.size());
    xms_free(h);
    expect_success();
    xms_free(h);
    expect_failure(XMS_ERROR_BAD_HANDLE);
    // Zero stands for program memory in a move and for failure from xms_alloc, so it can't be
    // freed. The handle h + 1 was not handed out, as this test allocates once.
    for (uint16_t bad : {uint16_t(0), uint16_t(h + 1), uint16_t(0xFFFF)}) {
        xms_free(bad);
        expect_failure(XMS_ERROR_BAD_HANDLE);
    }
    // The program side of both moves is valid, which leaves the freed handle as the one thing to
    // report.
    move(2, h, 0, 0, at);
    expect_failure(XMS_ERROR_BAD_SOURCE_HANDLE);
    move(2, 0, at, h, 0);
    expect_failure(XMS_ERROR_BAD_DEST_HANDLE);
}

TEST_F(XmsTest, MovesCopyBetweenProgramMemoryAndBlocks)
{
    const uint16_t a = xms_alloc(2);
    const uint16_t b = xms_alloc(3);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    // Moves write straight into registered buffers, which is how dst is seen to change below, so
    // these vectors must not be resized once registered.
    std::vector<uint8_t> src = pattern(100, 11), dst(100, 0), third(100, 0);
    const uint32_t src_at = xms_register_conventional(src.data(), src.size());
    const uint32_t dst_at = xms_register_conventional(dst.data(), dst.size());
    const uint32_t third_at = xms_register_conventional(third.data(), third.size());

    move(100, 0, src_at, a, 1000);  // program -> block
    expect_success();
    move(100, a, 1000, b, 2000);    // block -> block
    expect_success();
    move(100, b, 2000, 0, dst_at);  // block -> program
    expect_success();
    EXPECT_EQ(dst, src);
    move(100, 0, src_at, 0, third_at);  // program -> program
    expect_success();
    EXPECT_EQ(third, src);

    // A program address is a segment and offset: another pair naming the same
    // linear byte reaches it too.
    std::fill(dst.begin(), dst.end(), 0);
    // One segment less is 16 bytes lower, which the 16 added to the offset makes up for; the 4
    // then lands on dst[4]. For instance 2000:0000 becomes 1FFF:0014, linear 0x20004. Six bytes
    // fill dst[4] to dst[9], so dst[3] and dst[10] must stay zero.
    const uint32_t alias = (((dst_at >> 16) - 1) << 16) | ((dst_at & 0xFFFF) + 16 + 4);
    move(6, 0, src_at, 0, alias);
    expect_success();
    EXPECT_TRUE(std::equal(src.begin(), src.begin() + 6, dst.begin() + 4));
    EXPECT_EQ(dst[3], 0);
    EXPECT_EQ(dst[10], 0);

    // Zero bytes is a move that does nothing and succeeds.
    move(0, 0, src_at, a, 2048);
    // Offset 2048 is exactly the end of this 2 KB block; an empty move may start there.
    expect_success();
}

TEST_F(XmsTest, OverlappingMovesWithinABlock)
{
    const uint16_t h = xms_alloc(1);
    std::vector<uint8_t> buf = pattern(64, 1), out(64);
    const uint32_t at = xms_register_conventional(buf.data(), buf.size());
    const uint32_t out_at = xms_register_conventional(out.data(), out.size());
    move(64, 0, at, h, 0);
    // Bytes 0-31 go to 8-39, so 8-31 are both source and destination. An ascending byte-by-byte
    // copy would repeat the first eight bytes; memmove below gives the expected result.
    move(32, h, 0, h, 8);  // forward, overlapping
    move(64, h, 0, 0, out_at);
    std::vector<uint8_t> expect = buf;
    std::memmove(expect.data() + 8, buf.data(), 32);
    EXPECT_EQ(out, expect);
}

TEST_F(XmsTest, MovesOutsideTheirBoundsFailAndChangeNothing)
{
    const uint16_t h = xms_alloc(1);  // 1024 bytes
    ASSERT_NE(h, 0);
    std::vector<uint8_t> prog = pattern(64, 5);
    const uint32_t at = xms_register_conventional(prog.data(), prog.size());
    std::vector<uint8_t> neighbour = pattern(64, 9);
    const uint32_t neighbour_at = xms_register_conventional(neighbour.data(), neighbour.size());
    ASSERT_NE(at, 0u);
    ASSERT_NE(neighbour_at, 0u);
    const std::vector<uint8_t> block_before = pattern(1024, 77);
    {
        std::vector<uint8_t> fill = block_before;
        const uint32_t fill_at = xms_register_conventional(fill.data(), fill.size());
        move(1024, 0, fill_at, h, 0);
        ASSERT_EQ(xms_last_result(), 1u);
    }
    const std::vector<uint8_t> prog_before = prog, neighbour_before = neighbour;

    struct Case {
        const char* what;
        XmsMoveBlock block;
        uint8_t error;
    };
    // The two unregistered rows hold only while no region registered in this test covers this
    // address.
    const uint32_t unregistered = 0x9000'0000;
    const uint32_t before_at = (((at >> 16) - 1) << 16) | 15;  // the byte before the region  // 9000:0000, handed to nobody
    // Each row breaks one rule, so the expected code is unambiguous. In the wrapping row
    // 0xFFFFFFFE + 4 is 2 in 32 bits, which would pass a bounds check made on the wrapped sum. The
    // last row starts inside the 64-byte region but ends at 68.
    const Case cases[] = {
        {"odd length", {7, 0, at, h, 0}, XMS_ERROR_BAD_LENGTH},
        {"no such source", {2, uint16_t(h + 1), 0, 0, at}, XMS_ERROR_BAD_SOURCE_HANDLE},
        {"no such destination", {2, 0, at, uint16_t(h + 1), 0}, XMS_ERROR_BAD_DEST_HANDLE},
        {"source past the block", {2, h, 1024, 0, at}, XMS_ERROR_BAD_SOURCE_OFFSET},
        {"source straddles the end", {16, h, 1016, 0, at}, XMS_ERROR_BAD_SOURCE_OFFSET},
        {"destination straddles the end", {16, 0, at, h, 1010}, XMS_ERROR_BAD_DEST_OFFSET},
        {"offset wraps around", {4, 0, at, h, 0xFFFFFFFE}, XMS_ERROR_BAD_DEST_OFFSET},
        {"unregistered source", {2, 0, unregistered, h, 0}, XMS_ERROR_BAD_SOURCE_OFFSET},
        {"unregistered destination", {2, h, 0, 0, unregistered}, XMS_ERROR_BAD_DEST_OFFSET},
        {"past the program region", {66, h, 0, 0, at}, XMS_ERROR_BAD_DEST_OFFSET},
        {"before the program region", {2, h, 0, 0, before_at}, XMS_ERROR_BAD_DEST_OFFSET},
        {"region end into the next", {8, h, 0, 0, at + 60}, XMS_ERROR_BAD_DEST_OFFSET},
    };
    std::vector<uint8_t> block_after(1024);
    const uint32_t after_at = xms_register_conventional(block_after.data(), block_after.size());
    for (const Case& c : cases) {
        XmsMoveBlock b = c.block;
        xms_move(&b);
        // Result and error are checked before the block is read back, because that move overwrites
        // both.
        EXPECT_EQ(xms_last_result(), 0u) << c.what;
        EXPECT_EQ(xms_last_error(), c.error) << c.what;
        EXPECT_EQ(prog, prog_before) << c.what;
        EXPECT_EQ(neighbour, neighbour_before) << c.what;
        move(1024, h, 0, 0, after_at);
        EXPECT_EQ(block_after, block_before) << c.what;
    }
}

TEST_F(XmsTest, RegionsGetSeparateAddresses)
{
    uint8_t a[10], b[1], c[100];
    const uint32_t aa = xms_register_conventional(a, sizeof a);
    const uint32_t ab = xms_register_conventional(b, sizeof b);
    const uint32_t ac = xms_register_conventional(c, sizeof c);
    // Segment times 16 plus offset gives comparable positions; raw segment:offset values can
    // differ for the same byte.
    auto linear = [](uint32_t p) { return (p >> 16) * 16 + (p & 0xFFFF); };
    EXPECT_NE(aa, 0u);
    EXPECT_GE(linear(ab), linear(aa) + sizeof a);
    EXPECT_GE(linear(ac), linear(ab) + sizeof b);
    // Registration space runs out rather than handing out an address twice.
    std::vector<uint8_t> big(0x100000);
    // This one-megabyte region still fits but leaves no room for the next 100 bytes, and 0 reports
    // that.
    EXPECT_NE(xms_register_conventional(big.data(), big.size()), 0u);
    EXPECT_EQ(xms_register_conventional(c, sizeof c), 0u);
}

}  // namespace
}  // namespace rv
