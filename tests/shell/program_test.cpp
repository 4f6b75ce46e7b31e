// The program on a scripted front end: help screen, the order of start-up,
// frame loop and shutdown, the fault paths, and a recorded session replayed.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "host/key_recorder.h"
#include "pc/cp437.h"
#include "pc/pc.h"
#include "pc/xms.h"
#include "shell/clock_report.h"
#include "scene/program_state.h"
#include "shell/program.h"
#include "support/scripted_frontend.h"

namespace rv {
namespace {

using test::ScriptedFrontend;

// The help screen's 15 lines in UTF-8, as the screen holds them (trailing
// blanks kept): tests/golden/help_screen.txt.
std::vector<std::string> help_screen_lines()
{
    std::ifstream in(std::string(ROOMVIEW_SOURCE_DIR) + "/tests/golden/help_screen.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Characters, not bytes, of a UTF-8 string.
int characters(const std::string& utf8)
{
    int n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

bool is_zero(Real48 r) { return r == Real48{}; }

bool camera_at_rest(const CameraState& c)
{
    return is_zero(c.pitch) && is_zero(c.yaw) && is_zero(c.cam_x) && is_zero(c.cam_y) &&
           is_zero(c.cam_z);
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clear_stop_request();
        xms_reset();
        xms_set_capacity_kb(XMS_BLOCK_KB);
    }
    void TearDown() override
    {
        release_program_resources();
        pc_attach(nullptr);
        xms_reset();
        xms_set_capacity_kb(64 * 1024);
    }

    void attach(Frontend& f, KeyObserver* observer = nullptr)
    {
        pc = Pc{};
        pc.frontend = &f;
        pc.observer = observer;
        pc_attach(&pc);
    }

    // Runs the program; the camera is noted at every frame shown.
    int run(ScriptedFrontend& f)
    {
        f.on_frame = [this](const Pc&) { cameras.push_back(camera); };
        attach(f);
        return run_program();
    }

    Pc pc;
    std::vector<CameraState> cameras;
};

TEST_F(ProgramTest, TheHelpScreenIsShownExactlyAtTheFirstWait)
{
    ScriptedFrontend f;
    ASSERT_EQ(run(f), 0);
    ASSERT_GE(f.screens_at_wait.size(), 1u);
    const TextScreen& help = f.screens_at_wait[0];
    const std::vector<std::string> lines = help_screen_lines();
    ASSERT_EQ(lines.size(), 15u);
    for (int r = 0; r < TEXT_ROWS; ++r) {
        std::string want = r < 15 ? lines[size_t(r)] : "";
        want.append(size_t(TEXT_COLUMNS - characters(want)), ' ');
        EXPECT_EQ(cp437_to_utf8(help.cells[r], TEXT_COLUMNS), want) << "row " << r + 1;
    }
    EXPECT_EQ(help.cursor_row, 14);  // line 15 has no line end
    EXPECT_EQ(help.cursor_column, characters(lines[14]));
}

TEST_F(ProgramTest, KeysTypedAtTheHelpScreenNeverReachTheControls)
{
    // Each of these would move the camera if it reached the control table.
    const std::vector<KeyLine> help_keys = {{'f'}, {0, 72}, {0, 83}, {'g'}, {'f', 'f'}};
    for (const KeyLine& keys : help_keys) {
        cameras.clear();
        ScriptedFrontend f({keys, {}, {}});
        ASSERT_EQ(run(f), 0);
        ASSERT_EQ(cameras.size(), 3u);
        for (const CameraState& c : cameras) EXPECT_TRUE(camera_at_rest(c));
        release_program_resources();
    }
}

TEST_F(ProgramTest, AKeyChangesTheCameraForTheNextFrame)
{
    ScriptedFrontend f({{}, {'f'}, {}, {'f', 'v'}, {}, {27}});
    ASSERT_EQ(run(f), 0);
    ASSERT_EQ(cameras.size(), 5u);
    EXPECT_TRUE(camera_at_rest(cameras[0]));
    // The f read after frame 1 shows in frame 2; the empty read after frame 2
    // and the two keys read together after frame 3 move nothing.
    EXPECT_LT(W(cameras[1].cam_z), 0.0);
    EXPECT_TRUE(is_zero(cameras[1].cam_x) && is_zero(cameras[1].cam_y) && is_zero(cameras[1].yaw));
    EXPECT_TRUE(cameras[2].cam_z == cameras[1].cam_z);
    EXPECT_TRUE(cameras[3].cam_z == cameras[1].cam_z);
    EXPECT_TRUE(cameras[4].cam_z == cameras[1].cam_z) << "two keys in one read move nothing";
    EXPECT_FALSE(f.frames[0] == f.frames[1]) << "the step forward changed the picture";
}

TEST_F(ProgramTest, EscapeEndsTheLoopOnlyWhenReadAlone)
{
    struct Case {
        std::vector<KeyLine> lines;
        int frames;
    };
    const Case cases[] = {
        {{{}, {27}}, 1},
        {{{}, {27, 'f'}, {27}}, 2},
        {{{}, {'f', 27}, {27, 27}, {}, {27}}, 4},
        {{{27}}, 1},  // Escape at the help screen is thrown away like any key
    };
    for (const Case& c : cases) {
        ScriptedFrontend f(c.lines);
        f.escape_when_done = false;
        f.frame_limit = 50;
        cameras.clear();
        int code = -1;
        try {
            code = run(f);
        } catch (const ProgramExit& e) {
            code = 1000 + e.code;
        }
        if (c.lines.size() == 1) {
            // No Escape after any frame: only the runaway net ends it.
            EXPECT_EQ(code, 1000 + ScriptedFrontend::RUNAWAY_EXIT);
        } else {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(f.frame_shown_calls, c.frames);
        }
        release_program_resources();
    }
}

TEST_F(ProgramTest, ShutdownReportsInTextModeAndLeavesTheFinalKeyInTheBuffer)
{
    ScriptedFrontend f({{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {27}});
    f.time_queue = {{12, 0, 0, 0}, {12, 0, 8, 0}};  // 10 frames in 800 hundredths
    f.final_key = 'k';
    ASSERT_EQ(run(f), 0);
    EXPECT_EQ(f.frame_shown_calls, 10);
    EXPECT_EQ(f.time_calls, 2);
    EXPECT_EQ(f.modes, (std::vector<uint8_t>{VIDEO_MODE_GRAPHICS, VIDEO_MODE_TEXT}));
    EXPECT_EQ(f.wait_input_calls, 2);
    ASSERT_EQ(f.screens_at_wait.size(), 2u);
    const TextScreen& report = f.screens_at_wait[1];
    EXPECT_EQ(ScriptedFrontend::row_text(report, 0),
              std::string(FRAME_RATE_MESSAGE) + " 1.25000000000000E+0000");
    EXPECT_EQ(ScriptedFrontend::row_text(report, 1), std::string(80, ' '));
    EXPECT_EQ(report.cursor_row, 2);
    EXPECT_EQ(report.cursor_column, 0);
    ASSERT_EQ(pc.keyboard.count, 1u);
    EXPECT_EQ(pc.keyboard.pop(), 'k');
    EXPECT_EQ(pc.heap_used, 0u);
    EXPECT_EQ(frame_target.back_buffer, nullptr);
    EXPECT_EQ(scene_tables.camera_vertices, nullptr);
}

TEST_F(ProgramTest, EveryFrameStartsBlackWhereNothingIsDrawn)
{
    ScriptedFrontend f({{}, {}, {}});
    ASSERT_EQ(run(f), 0);
    ASSERT_EQ(f.frames.size(), 3u);
    // The same camera draws the same picture: nothing of a frame is left over.
    EXPECT_TRUE(f.frames[0] == f.frames[1]);
    EXPECT_TRUE(f.frames[1] == f.frames[2]);
}

TEST_F(ProgramTest, HeapExhaustionStopsWith203BeforeTheFrameLoop)
{
    // Too little for back_buffer, then enough for it but not camera_vertices.
    for (size_t limit : {size_t(0), size_t(63999), size_t(64000), size_t(64215)}) {
        ScriptedFrontend f({{}, {}});
        attach(f);
        pc.heap_limit = limit;
        int code = -1;
        try {
            run_program();
        } catch (const RuntimeError& e) {
            code = e.code;
        }
        EXPECT_EQ(code, RTE_HEAP_OVERFLOW) << limit;
        EXPECT_EQ(f.frame_shown_calls, 0) << limit;
        EXPECT_EQ(pc.video_mode, VIDEO_MODE_GRAPHICS);
        release_program_resources();
        release_program_resources();  // twice is harmless
        EXPECT_EQ(pc.heap_used, 0u) << limit;
        // The depth block, if it was had, went back: the whole of it is there.
        uint16_t h = xms_alloc(XMS_BLOCK_KB);
        EXPECT_NE(h, 0) << limit;
        xms_free(h);
    }
    ScriptedFrontend f({{}, {}});
    attach(f);
    pc.heap_limit = 64216;
    EXPECT_EQ(run_program(), 0);
}

TEST_F(ProgramTest, NoExtendedMemoryStopsInTextModeWithAMessage)
{
    for (uint32_t kb : {0u, 375u, uint32_t(XMS_BLOCK_KB - 1)}) {
        xms_reset();
        xms_set_capacity_kb(kb);
        ScriptedFrontend f({{}, {}});
        attach(f);
        try {
            run_program();
            ADD_FAILURE() << "no stop with " << kb << " KB";
        } catch (const ProgramExit& e) {
            EXPECT_EQ(e.code, EXIT_NO_EXTENDED_MEMORY);
            EXPECT_EQ(e.message, "no extended memory for the depth buffer (38401 KB needed)");
        }
        EXPECT_EQ(f.frame_shown_calls, 0);
        EXPECT_EQ(pc.video_mode, VIDEO_MODE_TEXT);
        release_program_resources();
        EXPECT_EQ(pc.heap_used, 0u);
    }
}

// Keys arrive whenever the keyboard is polled, not in step with the frames:
// one every third poll, some as pairs; Escape alone at the end.
struct UnevenTypist : ScriptedFrontend {
    std::vector<KeyLine> keys = {{'f'}, {0, 75}, {'g', 'f'}, {0, 72}, {'v'}, {0, 83},
                                 {'b'},  {0, 77}, {'f'},     {0, 81}, {0, 80}};
    size_t next = 0;
    int polls = 0;
    UnevenTypist() { escape_when_done = false; }
    void poll_input(Pc& pc) override
    {
        ScriptedFrontend::poll_input(pc);
        if (frame_shown_calls == 0 || ++polls % 3 != 0) return;
        if (next < keys.size())
            for (uint8_t b : keys[next++]) pc.keyboard.push(b);
        else if (next++ == keys.size())
            pc.keyboard.push(27);
    }
};

TEST_F(ProgramTest, ARecordedSessionReplaysToTheSameFrames)
{
    UnevenTypist live;
    live.add_line({'x', 13});
    std::string path = rv::test::process_temp_dir() + "/program_test_session.keys";
    KeyRecorder recorder(path);
    std::string error;
    ASSERT_TRUE(recorder.open(error)) << error;
    ASSERT_TRUE(recorder.start(error)) << error;
    attach(live, &recorder);
    ASSERT_EQ(run_program(), 0);
    recorder.run_ended();
    ASSERT_TRUE(recorder.written()) << recorder.error();
    std::vector<KeyLine> lines;
    ASSERT_TRUE(read_key_script(path, lines, error)) << error;
    std::remove(path.c_str());
    ASSERT_EQ(lines.size(), live.frames.size() + 1);
    EXPECT_EQ(lines.front(), (KeyLine{'x', 13}));
    EXPECT_EQ(lines.back(), KeyLine{27});

    release_program_resources();
    ScriptedFrontend replay(lines);
    attach(replay);
    ASSERT_EQ(run_program(), 0);
    ASSERT_EQ(replay.frames.size(), live.frames.size());
    for (size_t i = 0; i < live.frames.size(); ++i)
        EXPECT_TRUE(replay.frames[i] == live.frames[i]) << "frame " << i + 1;
    // The walk did move: not every frame is the first one.
    EXPECT_FALSE(live.frames.front() == live.frames.back());
}

// A driver that gets control back between steps (as a browser page must)
// sees the same run: a wait's test per step, a frame per step, the report
// after Escape alone, the final key left unread.
TEST_F(ProgramTest, StepsRunTheProgramOneWaitTestOrOneFrameAtATime)
{
    ScriptedFrontend f;
    f.escape_when_done = false;
    f.time_queue = {{12, 0, 0, 0}, {12, 0, 1, 0}};  // 2 frames in 100 hundredths
    attach(f);
    ASSERT_EQ(program_begin(), ProgramPhase::HELP_WAIT);
    EXPECT_EQ(ScriptedFrontend::row_text(pc.text, 14).substr(0, 10), " Attachez ");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(program_step(), ProgramPhase::HELP_WAIT);
    EXPECT_TRUE(f.modes.empty());
    EXPECT_EQ(f.poll_input_calls, 3);

    pc.keyboard.push_key('f');
    pc.keyboard.push_key(0, 72);  // typed at the help screen: thrown away
    ASSERT_EQ(program_step(), ProgramPhase::FRAMES);
    EXPECT_EQ(f.modes, std::vector<uint8_t>{VIDEO_MODE_GRAPHICS});
    EXPECT_EQ(f.frame_shown_calls, 0);
    EXPECT_EQ(f.time_calls, 1);

    ASSERT_EQ(program_step(), ProgramPhase::FRAMES);
    EXPECT_EQ(f.frame_shown_calls, 1);
    EXPECT_TRUE(camera_at_rest(camera));
    pc.keyboard.push_key(27);
    ASSERT_EQ(program_step(), ProgramPhase::REPORT_WAIT);
    EXPECT_EQ(f.frame_shown_calls, 2);
    EXPECT_EQ(f.time_calls, 2);
    EXPECT_EQ(pc.video_mode, VIDEO_MODE_TEXT);
    EXPECT_EQ(ScriptedFrontend::row_text(pc.text, 0),
              std::string(FRAME_RATE_MESSAGE) + " 2.00000000000000E+0000");
    EXPECT_TRUE(report_written());
    EXPECT_NE(frame_target.back_buffer, nullptr);

    EXPECT_EQ(program_step(), ProgramPhase::REPORT_WAIT);
    pc.keyboard.push_key('k');
    ASSERT_EQ(program_step(), ProgramPhase::ENDED);
    EXPECT_EQ(program_exit_code(), 0);
    EXPECT_EQ(frame_target.back_buffer, nullptr);
    EXPECT_EQ(pc.heap_used, 0u);
    ASSERT_EQ(pc.keyboard.count, 1u);
    EXPECT_EQ(pc.keyboard.pop(), 'k');
    EXPECT_EQ(program_step(), ProgramPhase::ENDED);
    EXPECT_EQ(f.wait_input_calls, 0) << "the steps never block";
    EXPECT_EQ(f.frame_shown_calls, 2);
}

TEST_F(ProgramTest, AStopInsideAStepLeavesTheRunEnded)
{
    ScriptedFrontend f;
    f.frame_limit = 0;  // the first frame shown throws
    attach(f);
    ASSERT_EQ(program_begin(), ProgramPhase::HELP_WAIT);
    pc.keyboard.push_key(13);
    ASSERT_EQ(program_step(), ProgramPhase::FRAMES);
    EXPECT_THROW(program_step(), ProgramExit);
    EXPECT_EQ(program_step(), ProgramPhase::ENDED);
    EXPECT_EQ(f.frame_shown_calls, 1);
    release_program_resources();
    EXPECT_EQ(pc.heap_used, 0u);
}

}  // namespace
}  // namespace rv
