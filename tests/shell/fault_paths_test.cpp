// The ways a run ends other than Escape: heap exhausted, no extended memory,
// a fatal arithmetic stop in the frame loop, and SIGINT, SIGTERM and SIGHUP at
// the help wait, in the frame loop and at the final wait. Each ends with its
// exit code and gives back everything it held (in the sanitizer build the leak
// check of the binary runs at its exit too).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/stop_signals.h"
#include "pc/pc.h"
#include "pc/xms.h"
#include "scene/scene_data.h"
#include "shell/program.h"
#include "support/scripted_frontend.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A scratch folder for one test, removed afterwards.
struct Scratch {
    fs::path dir;
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "roomview-fault-XXXXXX").string();
        dir = mkdtemp(pattern.data());
    }
    ~Scratch() { fs::remove_all(dir); }
    fs::path write(const std::string& name, const std::string& text) const
    {
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    }
};

std::string read_all(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int png_count(const fs::path& dir)
{
    int n = 0;
    if (fs::exists(dir))
        for (const auto& e : fs::directory_iterator(dir)) n += e.path().extension() == ".png";
    return n;
}

// The built program, started with its output going to files of the scratch
// folder and nothing on standard input.
struct Process {
    pid_t pid = -1;
    fs::path out, err;

    Process(const Scratch& s, const std::vector<std::string>& args)
        : out(s.dir / "stdout"), err(s.dir / "stderr")
    {
        std::vector<std::string> all{ROOMVIEW_BINARY};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // Whether the process is still running.
    bool running() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
    // The exit code, or 1000 + the signal that killed it.
    int wait()
    {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }
};

int run_binary(const Scratch& s, const std::vector<std::string>& args)
{
    Process p(s, args);
    if (p.pid <= 0) return -1;
    return p.wait();
}

// The code of a line "Runtime error DDD at XXXX:XXXX." (a CR may end it: the
// console's line end), or -1 when the line is not one.
int runtime_error_code(std::string line)
{
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string head = "Runtime error ", at = " at ";
    auto digits = [&line](size_t from, size_t n, const char* set) {
        return line.find_first_not_of(set, from) >= from + n;
    };
    if (line.size() != head.size() + 3 + at.size() + 9 + 1 || line.rfind(head, 0) != 0) return -1;
    size_t p = head.size();
    if (!digits(p, 3, "0123456789") || line.compare(p + 3, at.size(), at) != 0) return -1;
    size_t q = p + 3 + at.size();
    if (!digits(q, 4, "0123456789ABCDEF") || line[q + 4] != ':' ||
        !digits(q + 5, 4, "0123456789ABCDEF") || line[q + 9] != '.')
        return -1;
    return std::stoi(line.substr(p, 3));
}

// The last non-empty line of a text.
std::string last_line(const std::string& text)
{
    std::string line, last;
    std::istringstream in(text);
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

// --- heap and extended memory, through the binary --------------------------

struct MemoryCase {
    const char* option;  // --heap-kb or --xms-kb
    int kilobytes;
    int exit_code;
};

class MemoryLimits : public testing::TestWithParam<MemoryCase> {};

// back_buffer needs 64000 bytes and camera_vertices 216 more: 62 KB is too
// little, 63 KB is enough for both. The depth block asks 38401 KB.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryLimits,
    testing::Values(MemoryCase{"--heap-kb", 0, 203}, MemoryCase{"--heap-kb", 1, 203},
                    MemoryCase{"--heap-kb", 62, 203}, MemoryCase{"--heap-kb", 63, 0},
                    MemoryCase{"--xms-kb", 0, 3}, MemoryCase{"--xms-kb", 375, 3},
                    MemoryCase{"--xms-kb", 38400, 3}, MemoryCase{"--xms-kb", 38401, 0}),
    [](const testing::TestParamInfo<MemoryCase>& info) {
        std::string option = info.param.option + 2;  // "heap-kb" -> "heap"
        return option.substr(0, option.find('-')) + "_" + std::to_string(info.param.kilobytes);
    });

TEST_P(MemoryLimits, EndsWithItsCodeBeforeAnyFrame)
{
    const MemoryCase& c = GetParam();
    Scratch s;
    fs::path keys = s.write("keys", "enter\nescape\n");
    fs::path frames = s.dir / "frames";
    int code = run_binary(s, {"--video=none", "--keys=" + keys.string(), "--dump=" + frames.string(),
                              std::string(c.option) + "=" + std::to_string(c.kilobytes)});
    std::string out = read_all(s.dir / "stdout"), err = read_all(s.dir / "stderr");
    ASSERT_EQ(code, c.exit_code) << "stdout:\n" << out << "\nstderr:\n" << err;
    if (c.exit_code == 0) {
        EXPECT_EQ(png_count(frames), 1);
        EXPECT_EQ(err, "");
        return;
    }
    EXPECT_EQ(png_count(frames), 0) << "the frame loop must never be entered";
    if (c.exit_code == 203) {
        EXPECT_EQ(runtime_error_code(last_line(out)), 203) << out;
        EXPECT_EQ(err, "");
    } else {
        EXPECT_EQ(out.find("Runtime error"), std::string::npos);
        EXPECT_EQ(err, "roomview: no extended memory for the depth buffer (38401 KB needed)\n");
    }
}

// --- signals in the frame loop, through the binary ---------------------------

struct SignalCase {
    int signal_number;
    int exit_code;
};

class FrameLoopSignals : public testing::TestWithParam<SignalCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, FrameLoopSignals,
                         testing::Values(SignalCase{SIGINT, 255}, SignalCase{SIGTERM, 143},
                                         SignalCase{SIGHUP, 129}),
                         [](const testing::TestParamInfo<SignalCase>& info) {
                             return std::string(sigabbrev_np(info.param.signal_number));
                         });

TEST_P(FrameLoopSignals, EndWithTheSignalsCode)
{
    const SignalCase& c = GetParam();
    Scratch s;
    // Far more frames than the run will see: it is alive until the signal.
    std::string script = "enter\n";
    for (int i = 0; i < 200000; ++i) script += i % 2 ? "left\n" : "\n";
    fs::path keys = s.write("keys", script);
    fs::path frames = s.dir / "frames";
    Process p(s, {"--video=none", "--keys=" + keys.string(), "--dump=" + frames.string()});
    ASSERT_GT(p.pid, 0);
    // Wait for the second frame's picture: the loop is running. The bound
    // only keeps a hung program from hanging the suite.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!fs::exists(frames / "frame-000002.png") && p.running() &&
           std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(p.running()) << read_all(p.err);
    ASSERT_TRUE(fs::exists(frames / "frame-000002.png"));
    kill(p.pid, c.signal_number);
    int code = p.wait();
    std::string out = read_all(s.dir / "stdout");
    EXPECT_EQ(code, c.exit_code) << read_all(s.dir / "stderr");
    EXPECT_EQ(read_all(s.dir / "stderr"), "");
    EXPECT_EQ(out.find("Bon ben"), std::string::npos) << "no report after a signal";
    EXPECT_EQ(out.find("Runtime error"), std::string::npos);
    EXPECT_GE(png_count(frames), 2);
    for (const auto& e : fs::directory_iterator(frames))
        EXPECT_EQ(e.path().extension(), ".png") << "a half-written picture was left: " << e.path();
}

// --- every stage, in process --------------------------------------------------

// Runs the program with a scripted front end on a PC whose extended memory is
// exactly one depth block, so a block not given back makes the next run fail.
struct InProcess : testing::Test {
    rv::Pc pc;
    void SetUp() override
    {
        rv::clear_stop_request();
        rv::xms_reset();
        rv::xms_set_capacity_kb(rv::XMS_BLOCK_KB);
    }
    void TearDown() override
    {
        rv::release_program_resources();
        rv::pc_attach(nullptr);
        rv::clear_stop_request();
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        rv::xms_reset();
        rv::xms_set_capacity_kb(64 * 1024);
    }
    void attach(rv::Frontend& f)
    {
        pc = rv::Pc{};
        pc.frontend = &f;
        rv::pc_attach(&pc);
    }
    // After a stop: release what the run held, then a whole normal run must
    // go through on the same PC resources.
    void expect_everything_given_back()
    {
        rv::release_program_resources();
        EXPECT_EQ(pc.heap_used, 0u) << "heap blocks still held after the stop";
        rv::clear_stop_request();
        rv::test::ScriptedFrontend again({{}, {'f'}});
        attach(again);
        int code = -1;
        try {
            code = rv::run_program();
        } catch (const rv::ProgramExit& e) {
            code = 1000 + e.code;
        }
        EXPECT_EQ(code, 0) << "a second run failed: resources of the first still held";
        EXPECT_EQ(again.frame_shown_calls, 2);
        EXPECT_EQ(pc.heap_used, 0u);
    }
};

enum class Stage { HELP_WAIT, FRAME_LOOP, FINAL_WAIT };

struct StageCase {
    Stage stage;
    int signal_number;
    int exit_code;
};

// Raises the signal for real at the chosen stage: at the help wait, after the
// third frame is shown, or at the wait after the report.
struct SignallingFrontend : rv::test::ScriptedFrontend {
    StageCase when;
    explicit SignallingFrontend(StageCase c)
        : ScriptedFrontend({{}, {0, 72}, {'f'}, {}, {'g'}, {'b'}}), when(c)
    {
        capture_frames = false;
    }
    void wait_input(rv::Pc& pc) override
    {
        bool help = frame_shown_calls == 0;
        if ((help && when.stage == Stage::HELP_WAIT) || (!help && when.stage == Stage::FINAL_WAIT))
            raise(when.signal_number);
        ScriptedFrontend::wait_input(pc);
    }
    void frame_shown(const rv::Pc& pc) override
    {
        ScriptedFrontend::frame_shown(pc);
        if (when.stage == Stage::FRAME_LOOP && frame_shown_calls == 3) raise(when.signal_number);
    }
};

std::string stage_case_name(const testing::TestParamInfo<StageCase>& info)
{
    static const char* const STAGES[] = {"help_wait", "frame_loop", "final_wait"};
    return std::string(STAGES[int(info.param.stage)]) + "_" + sigabbrev_np(info.param.signal_number);
}

class StopSignals : public InProcess, public testing::WithParamInterface<StageCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, StopSignals,
    testing::Values(StageCase{Stage::HELP_WAIT, SIGINT, 255}, StageCase{Stage::HELP_WAIT, SIGTERM, 143},
                    StageCase{Stage::FRAME_LOOP, SIGINT, 255}, StageCase{Stage::FRAME_LOOP, SIGTERM, 143},
                    StageCase{Stage::FRAME_LOOP, SIGHUP, 129}, StageCase{Stage::FINAL_WAIT, SIGINT, 255},
                    StageCase{Stage::FINAL_WAIT, SIGTERM, 143}),
    stage_case_name);

TEST_P(StopSignals, EndTheRunWithTheSignalsCodeAndReleaseEverything)
{
    const StageCase& c = GetParam();
    rv::install_stop_signals();
    SignallingFrontend f(c);
    attach(f);
    int code = -1;
    try {
        rv::run_program();
    } catch (const rv::ProgramExit& e) {
        code = e.code;
    }
    EXPECT_EQ(code, c.exit_code);
    // Frames shown before the stop: none at the help wait, the stop is seen by
    // the next keyboard read of the loop, and all six at the final wait.
    const int frames[] = {0, 3, 6};
    EXPECT_EQ(f.frame_shown_calls, frames[int(c.stage)]);
    if (c.stage == Stage::FINAL_WAIT) {
        EXPECT_EQ(pc.video_mode, rv::VIDEO_MODE_TEXT);
    }
    expect_everything_given_back();
}

// --- a fatal arithmetic stop in the frame loop, in process -------------------

// After the second frame, corner 2 of every polygon is moved onto its corner 1:
// the texture frame of the third frame divides 0 by a distance of 0.
struct CollapsingFrontend : rv::test::ScriptedFrontend {
    rv::Point3 saved[rv::SCENE_VERTEX_COUNT];
    CollapsingFrontend() : ScriptedFrontend({{}, {}, {}, {}, {}})
    {
        capture_frames = false;
        std::copy(std::begin(rv::scene_data.vertex_table), std::end(rv::scene_data.vertex_table), saved);
    }
    ~CollapsingFrontend() override { restore(); }
    void restore()
    {
        std::copy(std::begin(saved), std::end(saved), rv::scene_data.vertex_table);
    }
    void frame_shown(const rv::Pc& pc) override
    {
        ScriptedFrontend::frame_shown(pc);
        if (frame_shown_calls != 2) return;
        for (rv::PolygonRecord& p : rv::scene_data.polygon_table)
            rv::scene_data.vertex_table[p.corner_index[1] - 1] =
                rv::scene_data.vertex_table[p.corner_index[0] - 1];
    }
};

TEST_F(InProcess, DegeneratePolygonStopsTheFrameLoopWithInvalidOperation)
{
    int code = -1;
    int shown = -1;
    {
        CollapsingFrontend f;
        attach(f);
        try {
            rv::run_program();
        } catch (const rv::RuntimeError& e) {
            code = e.code;
        }
        shown = f.frame_shown_calls;
    }
    EXPECT_EQ(code, rv::RTE_INVALID_OPERATION) << "0/0 in the texture frame";
    EXPECT_EQ(shown, 2) << "the third frame is never shown";
    EXPECT_EQ(pc.video_mode, rv::VIDEO_MODE_GRAPHICS) << "the stop leaves the display as it is";
    expect_everything_given_back();
}

}  // namespace
