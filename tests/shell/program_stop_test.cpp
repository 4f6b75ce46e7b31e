// The stops out of a step of the program, as every driver sees them: each
// kind with its exit code and text, and what the program held given back.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "pc/pc.h"
#include "pc/xms.h"
#include "scene/program_state.h"
#include "scene/real48.h"
#include "shell/program.h"
#include "shell/program_stop.h"
#include "support/scripted_frontend.h"

namespace rv {
namespace {

using test::ScriptedFrontend;

struct StopCase {
    const char* name;
    void (*step)();
    StopKind kind;
    int code;
    std::string text;
};

const StopCase STOP_CASES[] = {
    {"returns", [] {}, StopKind::NONE, 0, ""},
    {"runtime error", [] { throw RuntimeError{200, 0x1A2B, 0x3C4D}; }, StopKind::RUNTIME_ERROR,
     200, "Runtime error 200 at 1A2B:3C4D.\r\n"},
    {"program exit", [] { throw ProgramExit{3, "no extended memory"}; }, StopKind::PROGRAM_EXIT, 3,
     "no extended memory"},
    {"program exit without a message", [] { throw ProgramExit{255}; }, StopKind::PROGRAM_EXIT,
     255, ""},
    {"other exception", [] { throw std::runtime_error("broken"); }, StopKind::INTERNAL,
     EXIT_INTERNAL, "broken"},
};

class ProgramStopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clear_stop_request();
        xms_reset();
        // Room for the depth buffer's block once: a second one can only be
        // had when the first was given back.
        xms_set_capacity_kb(XMS_BLOCK_KB);
        pc.frontend = &frontend;
        pc_attach(&pc);
    }
    void TearDown() override
    {
        release_program_resources();
        pc_attach(nullptr);
        xms_reset();
        xms_set_capacity_kb(64 * 1024);
    }

    // The help wait passed: the program holds its buffers and the block.
    void start_frames()
    {
        ASSERT_EQ(program_begin(), ProgramPhase::HELP_WAIT);
        pc.keyboard.push(' ');
        ASSERT_EQ(program_step(), ProgramPhase::FRAMES);
        ASSERT_NE(frame_target.back_buffer, nullptr);
    }

    ScriptedFrontend frontend;
    Pc pc;
};

TEST_F(ProgramStopTest, EachStopIsDescribedAndReleasesWhatTheProgramHolds)
{
    for (const StopCase& c : STOP_CASES) {
        start_frames();
        const ProgramStop stop = run_guarded(c.step);
        EXPECT_EQ(stop.kind, c.kind) << c.name;
        EXPECT_EQ(stop.code, c.code) << c.name;
        EXPECT_EQ(stop.text, c.text) << c.name;
        if (c.kind == StopKind::NONE) {
            EXPECT_NE(frame_target.back_buffer, nullptr) << c.name << ": nothing is given back";
        } else {
            EXPECT_EQ(frame_target.back_buffer, nullptr) << c.name;
            EXPECT_EQ(scene_tables.camera_vertices, nullptr) << c.name;
        }
        release_program_resources();
        // The depth block was given back: the driver has room for it again.
        const uint16_t handle = xms_alloc(XMS_BLOCK_KB);
        EXPECT_NE(handle, 0) << c.name;
        if (handle != 0) xms_free(handle);
    }
}

}  // namespace
}  // namespace rv
