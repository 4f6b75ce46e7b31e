// Depth moves that the driver refuses, on both raster paths: a dead handle, a
// block that ends inside the buffer or exactly at its end, a handle freed or
// the driver reset between frames. Two frames of the start view are drawn on
// each path and everything a later reader could look at must be the same:
// the picture, the block's bytes, the move block, the driver's status, the
// depth cells and the solve count.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "geometry/pipeline.h"
#include "pc/xms.h"
#include "pc/xms_fast.h"
#include "raster/depth_buffer.h"
#include "raster/band_pool.h"
#include "raster/depth_cells.h"
#include "raster/pixel_work.h"
#include "raster/raster_path.h"
#include "scene/program_state.h"
#include "scene/scene_data.h"
#include "shell/controls.h"
#include "shell/program.h"
#include "support/room_setup.h"

namespace rv {
namespace {

struct Snapshot {
    std::vector<uint8_t> picture, block, move_block, cells;
    uint64_t status = 0;
    uint64_t solves = 0;
    std::optional<int> error;
};

// The held block's bytes as the driver keeps them; empty when the handle is dead.
// Only what the depth buffer can reach, and a little past it: the rest of a
// large block is never written.
uint64_t reached_bytes(uint16_t handle)
{
    return std::min<uint64_t>(xms_fast_view.block_size[handle], uint64_t(SCREEN_BYTES) * DEPTH_ENTRY_BYTES + 64);
}

// A new block holds whatever its memory held before (in WebAssembly, an
// earlier run's block): the bytes past the buffer, which no frame writes,
// start out the same on every run.
uint16_t patterned(uint16_t handle)
{
    if (handle != 0 && xms_fast_view.block_bytes[handle])
        std::memset(xms_fast_view.block_bytes[handle], 0x5A, reached_bytes(handle));
    return handle;
}

std::vector<uint8_t> block_of(uint16_t handle)
{
    if (handle == 0 || handle > XMS_HANDLE_COUNT || !xms_fast_view.block_bytes[handle]) return {};
    const uint8_t* b = xms_fast_view.block_bytes[handle];
    return std::vector<uint8_t>(b, b + reached_bytes(handle));
}

// A block of the given size in place of the depth buffer's; its bytes start
// out as a pattern, so that a clear that did not reach them shows.
uint16_t replace_block(uint16_t kilobytes)
{
    if (frame_target.depth_handle != 0) xms_free(frame_target.depth_handle);
    const uint16_t h = xms_alloc(kilobytes);
    if (h != 0 && kilobytes != 0)
        std::memset(xms_fast_view.block_bytes[h], 0x5A, size_t(kilobytes) * 1024);
    return h;
}

struct FaultCase {
    const char* name;
    std::function<void()> before_first;   // after the start-up
    std::function<void()> between;        // after the first frame
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

const FaultCase CASES[] = {
    {"no_fault", [] {}, [] {}},
    {"dead_handle", [] { frame_target.depth_handle = uint16_t(frame_target.depth_handle + 7); }, [] {}},
    {"program_memory_handle", [] { frame_target.depth_handle = 0; }, [] {}},
    {"block_ends_inside_an_entry", [] { frame_target.depth_handle = replace_block(187); }, [] {}},
    {"block_ends_inside_the_last_row", [] { frame_target.depth_handle = replace_block(374); }, [] {}},
    {"block_ends_with_the_last_entry", [] { frame_target.depth_handle = replace_block(375); }, [] {}},
    {"empty_block", [] { frame_target.depth_handle = replace_block(0); }, [] {}},
    {"handle_freed_between_frames", [] {}, [] { xms_free(frame_target.depth_handle); }},
    {"handle_freed_and_a_short_block_given_in_its_place", [] {},
     [] { frame_target.depth_handle = replace_block(100); }},
    {"driver_reset_between_frames", [] {},
     [] {
         xms_reset();
         xms_init();
         frame_target.depth_handle = patterned(xms_alloc(XMS_BLOCK_KB));
     }},
};

class DepthFaultsTest : public ::testing::TestWithParam<FaultCase> {
protected:
    void TearDown() override
    {
        raster_path = RasterPath::FAST;
        set_drawing_threads(1);
        test::stop_room();
    }

    Snapshot frame()
    {
        Snapshot s;
        const uint64_t solves_before = plane_solve_count;
        std::memset(picture_, 0, sizeof picture_);
        try {
            render_frame(camera, scene_tables);
        } catch (const RuntimeError& e) {
            s.error = e.code;
        }
        s.solves = plane_solve_count - solves_before;
        s.picture.assign(picture_, picture_ + sizeof picture_);
        s.block = block_of(frame_target.depth_handle);
        const auto* mb = reinterpret_cast<const uint8_t*>(&xms_move_block);
        s.move_block.assign(mb, mb + sizeof xms_move_block);
        const auto* cells = reinterpret_cast<const uint8_t*>(&depth_cells);
        s.cells.assign(cells, cells + sizeof depth_cells);
        s.status = uint64_t(xms_last_result()) | uint64_t(xms_last_error()) << 32;
        return s;
    }

    // Both frames of the case on one path, from a fresh start-up; the
    // camera turns between them so that the second frame is another picture.
    std::vector<Snapshot> run_on(RasterPath path, int threads)
    {
        test::stop_room();
        raster_path = path;
        set_drawing_threads(threads);
        EXPECT_TRUE(test::start_room(picture_, camera_space_));
        patterned(frame_target.depth_handle);
        std::memset(&xms_move_block, 0, sizeof xms_move_block);
        depth_cells = DepthCells{};
        GetParam().before_first();
        std::vector<Snapshot> out;
        out.push_back(frame());
        GetParam().between();
        apply_controls(test::key_string("\0\x4B", 2), camera);
        out.push_back(frame());
        return out;
    }

    uint8_t picture_[SCREEN_BYTES];
    Point3 camera_space_[SCENE_VERTEX_COUNT];
};

TEST_P(DepthFaultsTest, BothPathsLeaveTheSameBehind)
{
    const std::vector<Snapshot> ref = run_on(RasterPath::REFERENCE, 1);
    // A frame whose moves would not all succeed is drawn on one thread even
    // when more may draw, so four give the same as one.
    for (int threads : {1, 4}) {
        const std::vector<Snapshot> fast = run_on(RasterPath::FAST, threads);
        ASSERT_EQ(ref.size(), fast.size());
        for (size_t f = 0; f < ref.size(); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f + 1) + ", " + std::to_string(threads) +
                         " threads");
            EXPECT_TRUE(ref[f].picture == fast[f].picture) << "pictures differ";
            EXPECT_TRUE(ref[f].block == fast[f].block) << "blocks differ";
            EXPECT_EQ(ref[f].move_block, fast[f].move_block);
            EXPECT_EQ(ref[f].cells, fast[f].cells);
            EXPECT_EQ(ref[f].status, fast[f].status);
            EXPECT_EQ(ref[f].solves, fast[f].solves);
            EXPECT_EQ(ref[f].error, fast[f].error);
        }
    }
    // The case is a fault only if something was drawn at all: a room that
    // never reached the pixel work would compare two empty frames.
    EXPECT_GT(ref[0].solves, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, DepthFaultsTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace rv
