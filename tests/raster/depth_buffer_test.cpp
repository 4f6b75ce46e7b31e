// The depth buffer on both raster paths: clearing, where the entries sit,
// the six bytes kept as written, no entry off the screen, the move block
// every access fills, and what a failed move reads as.
#include <gtest/gtest.h>

#include <vector>

#include "raster/depth_buffer.h"
#include "raster_fixture.h"
#include "support/extended_helpers.h"

namespace rv::test {
namespace {

using DepthBufferTest = RasterTest;

std::vector<uint8_t> bytes_of(Real48 r)
{
    return std::vector<uint8_t>(r.b, r.b + 6);
}

const Real48 SAMPLE = {{0x84, 0x11, 0x22, 0x33, 0x44, 0x48}};

TEST_P(DepthBufferTest, ClearEmptiesEveryEntryAndNothingBeyond)
{
    put_block_bytes(0, std::vector<uint8_t>(DEPTH_BYTES + 64, 0x5A));
    depth_clear();
    const std::vector<uint8_t> after = block_bytes(0, DEPTH_BYTES + 64);
    for (uint32_t i = 0; i < DEPTH_BYTES; ++i) ASSERT_EQ(after[i], 0) << "byte " << i;
    for (uint32_t i = DEPTH_BYTES; i < DEPTH_BYTES + 64; ++i)
        ASSERT_EQ(after[i], 0x5A) << "byte " << i;
    for (auto [x, y] : {std::pair{0, 0}, {319, 199}, {5, 7}})
        EXPECT_EQ(read_depth(x, y), Real48{}) << x << "," << y;
}

TEST_P(DepthBufferTest, EntriesSitAtTheirOffsets)
{
    struct Case {
        int x, y;
        uint32_t offset;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 6}, Case{0, 1, 1920}, Case{319, 0, 1914},
                          Case{319, 199, 383994}}) {
        depth_clear();
        write_depth(c.x, c.y, SAMPLE);
        EXPECT_EQ(block_bytes(c.offset, 6), bytes_of(SAMPLE)) << c.x << "," << c.y;
        // The block holds the sample there and nowhere else.
        const std::vector<uint8_t> all = block_bytes(0, DEPTH_BYTES);
        for (uint32_t i = 0; i < DEPTH_BYTES; ++i) {
            const bool inside = i >= c.offset && i < c.offset + 6;
            ASSERT_EQ(all[i], inside ? SAMPLE.b[i - c.offset] : 0) << "byte " << i;
        }
    }
}

TEST_P(DepthBufferTest, WriteAtRowEndLeavesTheNextRowAlone)
{
    const Real48 other = r48(2.5);
    write_depth(0, 1, other);
    write_depth(319, 0, SAMPLE);
    EXPECT_EQ(block_bytes(1908, 6), std::vector<uint8_t>(6, 0));
    EXPECT_EQ(block_bytes(1914, 6), bytes_of(SAMPLE));
    EXPECT_EQ(read_depth(0, 1), other);
}

TEST_P(DepthBufferTest, WriteThenReadGivesTheSameSixBytes)
{
    const Real48 values[] = {
        r48(1.0), r48(-1.0), r48(ext(0.1L)), r48(ext(123456.789L)), SAMPLE,
        {{0x00, 0x12, 0x34, 0x56, 0x78, 0x9A}},  // a zero with stray bytes stays as it was
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Real48& v : values) {
        write_depth(17, 93, v);
        EXPECT_EQ(read_depth(17, 93), v);
        EXPECT_EQ(block_bytes((93 * 320 + 17) * 6, 6), bytes_of(v));
    }
}

TEST_P(DepthBufferTest, WritingZeroEmptiesTheEntry)
{
    write_depth(40, 50, SAMPLE);
    write_depth(40, 50, Real48{});
    EXPECT_EQ(read_depth(40, 50), Real48{});
    EXPECT_EQ(block_bytes((50 * 320 + 40) * 6, 6), std::vector<uint8_t>(6, 0));
}

TEST_P(DepthBufferTest, PixelsOffTheScreenHaveNoEntry)
{
    // Each of these would, by the offset formula, land on a real entry or just
    // past the buffer.
    const std::pair<int, int> off[] = {{320, 0}, {-1, 1}, {0, 200}, {319, -1},
                                       {-320, 1}, {320, 199}, {0, -1}, {1000000, 0}};
    write_depth(0, 1, SAMPLE);
    write_depth(319, 0, SAMPLE);
    write_depth(0, 0, SAMPLE);
    const std::vector<uint8_t> before = block_bytes(0, DEPTH_BYTES + 1920);
    for (auto [x, y] : off) {
        EXPECT_EQ(read_depth(x, y), Real48{}) << x << "," << y;
        write_depth(x, y, r48(7.0));
    }
    EXPECT_EQ(block_bytes(0, DEPTH_BYTES + 1920), before);
}

// The move block is packed: its fields are compared as copies (+), since a
// reference to one of them may be misaligned.
TEST_P(DepthBufferTest, EveryAccessIsOneSixByteMoveThroughTheSharedBlock)
{
    write_depth(3, 4, SAMPLE);
    EXPECT_EQ(+xms_move_block.Length, 6u);
    EXPECT_EQ(+xms_move_block.SourceHandle, 0);
    EXPECT_EQ(+xms_move_block.DestHandle, frame_target.depth_handle);
    EXPECT_EQ(+xms_move_block.DestOffset, (4u * 320 + 3) * 6);
    const uint32_t write_cell = xms_move_block.SourceOffset;

    // A stale block left by someone else does not matter: every field is set.
    xms_move_block = XmsMoveBlock{9, 77, 0x12345678, 88, 0x9ABCDEF0};
    EXPECT_EQ(read_depth(3, 4), SAMPLE);
    EXPECT_EQ(+xms_move_block.Length, 6u);
    EXPECT_EQ(+xms_move_block.SourceHandle, frame_target.depth_handle);
    EXPECT_EQ(+xms_move_block.SourceOffset, (4u * 320 + 3) * 6);
    EXPECT_EQ(+xms_move_block.DestHandle, 0);
    EXPECT_NE(+xms_move_block.DestOffset, write_cell);

    xms_move_block = XmsMoveBlock{9, 77, 0x12345678, 88, 0x9ABCDEF0};
    depth_clear();
    EXPECT_EQ(+xms_move_block.Length, 6u);
    EXPECT_EQ(+xms_move_block.SourceHandle, 0);
    EXPECT_EQ(+xms_move_block.DestHandle, frame_target.depth_handle);
    EXPECT_EQ(+xms_move_block.DestOffset, 63999u * 6);
    EXPECT_EQ(read_depth(3, 4), Real48{});
}

TEST_P(DepthBufferTest, FailedMoveReadsAsEmptyNotAsTheLastValue)
{
    write_depth(8, 8, SAMPLE);
    ASSERT_EQ(read_depth(8, 8), SAMPLE);
    const uint16_t held = frame_target.depth_handle;
    frame_target.depth_handle = uint16_t(held + 7);  // no such block
    EXPECT_EQ(read_depth(8, 8), Real48{});
    EXPECT_EQ(xms_last_result(), 0u);
    frame_target.depth_handle = held;
}

TEST_P(DepthBufferTest, WorksAgainAfterTheDriverIsReset)
{
    xms_free(frame_target.depth_handle);
    xms_reset();
    frame_target.depth_handle = xms_alloc(XMS_BLOCK_KB);
    ASSERT_NE(frame_target.depth_handle, 0);
    depth_clear();
    EXPECT_EQ(xms_last_result(), 1u);
    write_depth(100, 100, SAMPLE);
    EXPECT_EQ(xms_last_result(), 1u);
    EXPECT_EQ(read_depth(100, 100), SAMPLE);
}

ON_BOTH_RASTER_PATHS(DepthBufferTest);

}  // namespace
}  // namespace rv::test
