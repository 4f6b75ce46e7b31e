// raster_fixture.h - a picture, a depth block and a way to look at the block's
// bytes directly, for the rasteriser's tests, which run on both raster paths
//
// A suite derived from RasterTest is instantiated with ON_BOTH_RASTER_PATHS:
// each test runs once with raster_path REFERENCE and once with FAST, and
// read_depth / write_depth go through that path's own depth accesses.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "pc/xms.h"
#include "raster/depth_buffer.h"
#include "raster/depth_fast.h"
#include "raster/span_fast.h"
#include "scene/real48.h"
#include "scene/program_state.h"

namespace rv {

inline void PrintTo(RasterPath path, std::ostream* os)
{
    *os << (path == RasterPath::REFERENCE ? "reference" : "fast");
}

}  // namespace rv

namespace rv::test {

constexpr uint32_t DEPTH_BYTES = uint32_t(SCREEN_BYTES) * DEPTH_ENTRY_BYTES;
constexpr uint8_t PICTURE_FILL = 0xEE;  // no texture below uses this byte

inline Real48 r48(extended v)
{
    return N(v);
}

inline std::string raster_path_name(const ::testing::TestParamInfo<RasterPath>& info)
{
    return info.param == RasterPath::REFERENCE ? "reference" : "fast";
}

#define ON_BOTH_RASTER_PATHS(suite)                                                        \
    INSTANTIATE_TEST_SUITE_P(BothPaths, suite,                                            \
                             ::testing::Values(RasterPath::REFERENCE, RasterPath::FAST), \
                             raster_path_name)

class RasterTest : public ::testing::TestWithParam<RasterPath> {
protected:
    // Staging area on the program side for looking at the block: the depth
    // entries and a little of what follows them.
    static constexpr uint32_t STAGE_BYTES = DEPTH_BYTES + 4096;

    void SetUp() override
    {
        ASSERT_TRUE(set_working_precision());
        raster_path = GetParam();
        xms_reset();
        xms_init();
        frame_target.depth_handle = xms_alloc(XMS_BLOCK_KB);
        ASSERT_NE(frame_target.depth_handle, 0);
        stage_.assign(STAGE_BYTES, 0);
        stage_address_ = xms_register_conventional(stage_.data(), stage_.size());
        ASSERT_NE(stage_address_, 0u);
        fresh();
    }

    // A blank picture, an empty depth buffer and the unit projection: camera
    // point (x, y, 1) is seen at column x, row y.
    void fresh()
    {
        picture_.assign(SCREEN_BYTES, PICTURE_FILL);
        frame_target.back_buffer = picture_.data();
        depth_clear();
        view.scale_x = r48(1.0);
        view.scale_y = r48(1.0);
        view.centre_x = 0;
        view.centre_y = 0;
    }

    void TearDown() override
    {
        raster_path = RasterPath::FAST;
        xms_free(frame_target.depth_handle);
        frame_target.back_buffer = nullptr;
        xms_reset();
    }

    // Bytes [offset, offset + length) of the depth block, read past the
    // depth buffer's own routines.
    std::vector<uint8_t> block_bytes(uint32_t offset, uint32_t length)
    {
        move(length, frame_target.depth_handle, offset, 0, stage_address_);
        return std::vector<uint8_t>(stage_.begin(), stage_.begin() + length);
    }

    void put_block_bytes(uint32_t offset, const std::vector<uint8_t>& bytes)
    {
        std::memcpy(stage_.data(), bytes.data(), bytes.size());
        move(uint32_t(bytes.size()), 0, stage_address_, frame_target.depth_handle, offset);
    }

    // The entry at (x, y) through the depth accesses of the path under test.
    static Real48 read_depth(int32_t x, int32_t y)
    {
        if (GetParam() == RasterPath::REFERENCE) return depth_read(x, y);
        Real48 r;
        store_cell(r, depth_read_fast(depth_move_ends(), x, y));
        return r;
    }
    static void write_depth(int32_t x, int32_t y, const Real48& value)
    {
        if (GetParam() == RasterPath::REFERENCE)
            depth_write(x, y, value);
        else
            depth_write_fast(depth_move_ends(), x, y, load_cell(value));
    }

    uint8_t pixel(int x, int y) const { return picture_[y * SCREEN_WIDTH + x]; }
    bool coloured(int x, int y) const { return pixel(x, y) != PICTURE_FILL; }

    std::vector<uint8_t> picture_;

private:
    void move(uint32_t length, uint16_t sh, uint32_t so, uint16_t dh, uint32_t d_o)
    {
        XmsMoveBlock b{length, sh, so, dh, d_o};
        xms_move(&b);
        ASSERT_EQ(xms_last_result(), 1u);
    }

    std::vector<uint8_t> stage_;
    uint32_t stage_address_ = 0;
};

}  // namespace rv::test
