// The built program, headless: what reaches standard output, the saved
// frames, the exit codes, bad command lines, and a recorded run replayed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "support/png_read.h"
#include "support/run_binary.h"

namespace rv {
namespace {

namespace fs = std::filesystem;
using test::RunResult;
using test::Scratch;

// The help screen as the terminal shows it: UTF-8, trailing blanks gone
// (from tests/golden/help_screen.txt).
const std::string HELP_TEXT = [] {
    std::ifstream in(std::string(ROOMVIEW_SOURCE_DIR) + "/tests/golden/help_screen.txt");
    std::string text;
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line + '\n';
    }
    return text;
}();

const std::string REPORT_PREFIX = "Bon ben c'est pas les images par secondes qui \u00e9ffrayent:  ";

// The rate's 23-character exponent form after the message: " d.ddddddddddddddE+dddd",
// its leading blank already in the prefix.
bool is_report_line(const std::string& line)
{
    if (line.compare(0, REPORT_PREFIX.size(), REPORT_PREFIX) != 0) return false;
    const std::string rate = line.substr(REPORT_PREFIX.size());
    auto digit = [&](size_t i) { return rate[i] >= '0' && rate[i] <= '9'; };
    if (rate.size() != 22 || !digit(0) || rate[1] != '.' || rate[16] != 'E') return false;
    if (rate[17] != '+' && rate[17] != '-') return false;
    for (size_t i : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18, 19, 20, 21})
        if (!digit(i)) return false;
    return true;
}

RunResult run(const std::vector<std::string>& args, const Scratch& s, const std::string& stdin_path = "")
{
    return test::run_binary(ROOMVIEW_BINARY, args, s, stdin_path);
}

std::vector<std::string> pictures(const std::string& dir)
{
    std::vector<std::string> names;
    if (fs::exists(dir))
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Code points of a UTF-8 text, for counting the report row's characters.
size_t code_points(const std::string& s)
{
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// Far from the room a polygon shrinks to a few pixels and some pixels' rays
// run parallel to its plane: holding the back key for 957 frames reaches such
// a pixel, and turning and tilting out there meets more. They are skipped and
// the run goes on to its report.
TEST(EndToEnd, WalkingFarOutOfTheRoomRunsToTheEnd)
{
    Scratch s;
    std::string script = "x\n";
    auto hold = [&script](const char* key, int frames) {
        for (int i = 0; i < frames; ++i) script += std::string(key) + "\n";
    };
    hold("v", 957);
    hold("", 5);
    hold("left", 12);
    hold("up", 6);
    hold("down", 12);
    hold("right", 30);
    std::string keys = s.write("keys", script);
    RunResult r = run({"--video=none", "--keys=" + keys}, s);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Runtime error"), std::string::npos);
    EXPECT_NE(r.out.find("Bon ben"), std::string::npos) << "the report of a finished run";
}

TEST(EndToEnd, HeadlessRunShowsHelpAndReportAndSavesEveryFrame)
{
    Scratch s;
    std::string keys = s.write("keys", "enter\nleft\n\nf\n");
    std::string frames = s.path("frames");
    RunResult r = run({"--video=none", "--keys=" + keys, "--dump=" + frames}, s);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.out.substr(0, HELP_TEXT.size()), HELP_TEXT);
    std::string rest = r.out.substr(HELP_TEXT.size());
    ASSERT_FALSE(rest.empty());
    ASSERT_EQ(rest.back(), '\n');
    std::string report = rest.substr(0, rest.size() - 1);
    EXPECT_TRUE(is_report_line(report)) << report;
    EXPECT_EQ(code_points(report), 80u);
    // Three lines after the help, then the Escape typed when the script ran out.
    EXPECT_EQ(pictures(frames), (std::vector<std::string>{"frame-000001.png", "frame-000002.png",
                                                          "frame-000003.png", "frame-000004.png"}));
    test::PngImage first, second;
    ASSERT_TRUE(test::read_png(frames + "/frame-000001.png", first));
    ASSERT_TRUE(test::read_png(frames + "/frame-000002.png", second));
    EXPECT_EQ(first.width, 320);
    EXPECT_EQ(first.height, 200);
    EXPECT_NE(first.pixels, second.pixels) << "the left arrow turned the view";
}

TEST(EndToEnd, TheScriptCanComeFromStandardInput)
{
    Scratch s;
    std::string keys = s.write("keys", "\n\nescape\n");
    RunResult r = run({"--video=none", "--keys=-", "--dump=" + s.path("f")}, s, keys);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(pictures(s.path("f")).size(), 2u);
}

TEST(EndToEnd, ARecordedRunReplaysToTheSameFrames)
{
    Scratch s;
    std::string keys = s.write("keys", "\nleft f\nright\n#0 #30\ng\n");
    std::string recording = s.path("session.keys");
    RunResult first = run({"--video=none", "--keys=" + keys, "--dump=" + s.path("a"),
                           "--record=" + recording}, s);
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(test::read_file_text(recording), "enter\nleft f\nright\n#0 #30\ng\nescape\n");
    RunResult again = run({"--video=none", "--keys=" + recording, "--dump=" + s.path("b")}, s);
    ASSERT_EQ(again.code, 0) << again.err;
    std::vector<std::string> a = pictures(s.path("a")), b = pictures(s.path("b"));
    ASSERT_EQ(a.size(), 5u);
    ASSERT_EQ(a, b);
    for (const std::string& name : a)
        EXPECT_EQ(test::read_file_text(s.path("a/" + name)), test::read_file_text(s.path("b/" + name)))
            << name;
    EXPECT_NE(test::read_file_text(s.path("a/" + a[0])), test::read_file_text(s.path("a/" + a[2])));
}

TEST(EndToEnd, BadInputIsOneLineOnStandardErrorAndNothingWritten)
{
    Scratch s;
    std::string good = s.write("good", "enter\n");
    std::string bad = s.write("bad", "enter\nup\nfoo\n");
    std::string plain = s.write("plain", "not a folder");
    std::string dump = s.path("frames");
    std::string rec = s.path("rec.keys");
    struct Case {
        std::vector<std::string> args;
        std::string error;  // the line, without "roomview: " and the line end
    };
    std::string escapes = s.write("escapes", "enter\n\x1b]0;owned\x07\n");
    // A line without an end in a huge file (sparse: it costs no disk) is
    // refused once its bound is read, without reading on.
    const std::string endless = s.path("endless");
    std::ofstream(endless) << "enter\n";
    fs::resize_file(endless, uintmax_t(1) << 34);
    const std::string dangling = s.path("dangling"), loop = s.path("loop");
    fs::create_symlink("nowhere", dangling);
    fs::create_symlink("loop", loop);
    fs::create_directory(s.path("old"));
    std::ofstream(s.path("old/frame-000001.png")) << "an earlier run";
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus' (--help)"},
        {{"--vsync=1"}, "option '--vsync' takes no value"},
        {{"--help=all"}, "option '--help' takes no value"},
        {{"--video=\x1b]0;owned\x07"}, "--video: expected auto, sdl, tty or none, not '\\x1b]0;owned\\x07'"},
        {{"--overwrite", "--video=none"}, "--overwrite works only with --dump"},
        {{"--video=none", "--keys=" + s.dir.string(), "--dump=" + dump}, s.dir.string() + ": Is a directory"},
        {{"--video=none", "--keys=" + good, "--record=" + s.dir.string()}, s.dir.string() + ": Is a directory"},
        {{"--video=none", "--keys=" + escapes, "--record=" + rec}, escapes + ": line 2: unknown key '\\x1b]0;owned\\x07'"},
        {{"--video=none", "--keys=" + good, "--dump=" + s.path("old"), "--record=" + rec},
         s.path("old") + ": holds the frames of another run (--overwrite replaces them)"},
        {{"--video=vga"}, "--video: expected auto, sdl, tty or none, not 'vga'"},
        {{"--keys"}, "option '--keys' needs a value (--help)"},
        {{"--video=none", "stray"}, "unexpected argument 'stray' (--help)"},
        {{"--xms-kb=lots", "--video=none"}, "--xms-kb: expected a whole number of KB from 0 to 4194304, not 'lots'"},
        {{"--heap-kb=-1", "--video=none"}, "--heap-kb: expected a whole number of KB from 0 to 1048576, not '-1'"},
        {{"--video=tty", "--dump=" + dump}, "--dump works only with --video=none"},
        {{"--video=none", "--rate=0"}, "--rate: expected max or frames per second from 1 to 4480, not '0'"},
        {{"--video=none", "--then=wait"}, "--then: expected keyboard or escape, not 'wait'"},
        {{"--video=none", "--capture-format=avi"}, "--capture-format: expected mkv, gif, mp4 or webm, not 'avi'"},
        {{"--video=none", "--capture-format=gif", "--capture=" + s.path("a.mkv")},
         "--capture-format differs from the --capture file's extension"},
        {{"--threads=0", "--video=none"}, "--threads: expected a whole number from 1 to 64, not '0'"},
        {{"--threads=65", "--video=none"}, "--threads: expected a whole number from 1 to 64, not '65'"},
        {{"--threads=2x", "--video=none"}, "--threads: expected a whole number from 1 to 64, not '2x'"},
        {{"--video=none", "--keys=" + s.path("missing"), "--dump=" + dump, "--record=" + rec},
         s.path("missing") + ": No such file or directory"},
        {{"--video=none", "--keys=" + bad, "--dump=" + dump, "--record=" + rec},
         bad + ": line 3: unknown key 'foo'"},
        {{"--video=none", "--keys=" + good, "--dump=" + plain + "/frames", "--record=" + rec},
         plain + "/frames: Not a directory"},
        {{"--video=none", "--keys=" + good, "--record=" + plain + "/rec"}, plain + "/rec: Not a directory"},
        {{"--video=none", "--keys=" + endless, "--record=" + rec}, endless + ": line 2: longer than 65536 bytes"},
        {{"--video=none", "--keys=" + good, "--dump=" + dangling, "--record=" + rec},
         dangling + ": a symbolic link that leads nowhere"},
        {{"--video=none", "--keys=" + good, "--dump=" + loop + "/frames", "--record=" + rec},
         loop + "/frames: Too many levels of symbolic links"},
    };
    size_t files_before = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(s.dir)) ++files_before;
    for (const Case& c : cases) {
        RunResult r = run(c.args, s);
        EXPECT_EQ(r.code, 2) << c.error;
        EXPECT_EQ(r.err, "roomview: " + c.error + "\n");
        EXPECT_EQ(r.out, "") << c.error;
        EXPECT_FALSE(fs::exists(dump)) << c.error;
        EXPECT_FALSE(fs::exists(rec)) << c.error;
        // Only the files made above: no temporaries left behind.
        size_t files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(s.dir)) ++files;
        EXPECT_EQ(files, files_before) << c.error;
        EXPECT_EQ(pictures(s.path("old")), std::vector<std::string>{"frame-000001.png"}) << c.error;
    }
}

TEST(EndToEnd, HelpListsEveryOptionInEightyColumns)
{
    Scratch s;
    RunResult r = run({"--help"}, s);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    for (const char* option : {"--video=", "--keys=", "--dump=", "--overwrite", "--record=", "--vsync",
                               "--xms-kb=", "--heap-kb=", "-h, --help", "--version", "--rate=", "--then=",
                               "--capture=", "--capture-format=", "--threads="})
        EXPECT_NE(r.out.find(std::string("  ") + option), std::string::npos) << option;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(code_points(line), 80u) << line;
    RunResult h = run({"-h"}, s);
    EXPECT_EQ(h.code, 0);
    EXPECT_EQ(h.out, r.out);
}

// A short run's arguments: help screen, one frame line, the report.
std::vector<std::string> short_run(const Scratch& s, std::vector<std::string> more = {})
{
    std::vector<std::string> args{"--video=none", "--keys=" + s.write("keys", "enter\nleft\n")};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(EndToEnd, AFailedWriteToStandardOutputIsReported)
{
    Scratch s;
    for (std::vector<std::string> args : {short_run(s), std::vector<std::string>{"--help"}}) {
        int full = ::open("/dev/full", O_WRONLY);
        ASSERT_GE(full, 0);
        RunResult r = test::run_binary(ROOMVIEW_BINARY, args, s, "", full);
        close(full);
        EXPECT_EQ(r.code, 4) << args[0];
        EXPECT_EQ(r.err, "roomview: standard output: No space left on device\n");
    }
}

// A reader that went away ends the run as a pipe's writer ends: by SIGPIPE,
// without a word, the recording still finished (here at the help screen,
// before any key was read).
TEST(EndToEnd, AClosedPipeEndsTheRunQuietly)
{
    Scratch s;
    for (std::vector<std::string> args : {short_run(s, {"--record=" + s.path("rec")}),
                                          std::vector<std::string>{"--version"}}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        close(fds[0]);
        RunResult r = test::run_binary(ROOMVIEW_BINARY, args, s, "", fds[1]);
        close(fds[1]);
        EXPECT_EQ(r.code, 1000 + SIGPIPE) << args[0];
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(test::read_file_text(s.path("rec")), "\n");
}

TEST(EndToEnd, ARecordingOnStandardOutputLeavesTheTextToStandardError)
{
    Scratch s;
    RunResult r = run(short_run(s, {"--record=-"}), s);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "enter\nleft\nescape\n");
    EXPECT_EQ(r.err.substr(0, HELP_TEXT.size()), HELP_TEXT);
    EXPECT_NE(r.err.find("images par secondes"), std::string::npos) << r.err;

    RunResult null = run(short_run(s, {"--record=/dev/null"}), s);
    EXPECT_EQ(null.code, 0) << null.err;
    struct stat st {};
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(EndToEnd, AScriptMayStartWithAByteOrderMarkAndTypeWhatTheWindowTypes)
{
    Scratch s;
    std::string keys = s.write("bom", "\xEF\xBB\xBF" "ENTER\n\u00e9 Left\n");
    RunResult r = run({"--video=none", "--keys=" + keys, "--record=" + s.path("rec")}, s);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(test::read_file_text(s.path("rec")), "enter\n\u00e9 left\nescape\n");
}

TEST(EndToEnd, ADumpReplacesAnEarlierRunsFramesOnlyWhenAskedAndMakesNoFolderBeforeTheRun)
{
    Scratch s;
    std::string frames = s.path("frames");
    fs::create_directory(frames);
    for (const char* name : {"frame-000001.png", "frame-000099.png", "keep.txt"})
        std::ofstream(frames + "/" + name) << "earlier";
    RunResult r = run(short_run(s, {"--dump=" + frames, "--overwrite"}), s);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(pictures(frames),
              (std::vector<std::string>{"frame-000001.png", "frame-000002.png", "keep.txt"}));
    EXPECT_NE(test::read_file_text(frames + "/frame-000001.png"), "earlier");

    // No extended memory: the run stops before its first frame.
    RunResult none = run(short_run(s, {"--dump=" + s.path("new/frames"), "--xms-kb=0"}), s);
    EXPECT_EQ(none.code, 3);
    EXPECT_FALSE(fs::exists(s.path("new")));
}

// Spawn attributes that give the child the default stop signals: one the
// test's launcher left ignored (a shell's background job ignores SIGINT) would
// stay ignored in the program.
struct DefaultStopSignals {
    posix_spawnattr_t attr;
    DefaultStopSignals()
    {
        posix_spawnattr_init(&attr);
        sigset_t set;
        sigemptyset(&set);
        for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
        posix_spawnattr_setsigdefault(&attr, &set);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    }
    ~DefaultStopSignals() { posix_spawnattr_destroy(&attr); }
};

// Waits (at most a minute, for a loaded machine) until path exists.
bool wait_for_file(const std::string& path)
{
    for (int i = 0; i < 6000; ++i) {
        if (fs::exists(path)) return true;
        usleep(10000);
    }
    return false;
}

// Waits (at most a minute) for pid to end; its wait status, or -1 (then it is
// killed).
int wait_for_exit(pid_t pid)
{
    int status = 0;
    for (int i = 0; i < 6000; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// A run waiting for its script's next line on a pipe still ends at once on
// SIGTERM or Ctrl+C, at the help screen and between frames.
TEST(EndToEnd, ARunWaitingForAPipedLineStopsOnASignal)
{
    Scratch s;
    struct Case {
        const char* written;   // before the signal
        const char* awaited;   // the file that shows the run is waiting
        int signal_number;
        int code;
    };
    const Case cases[] = {{"", ".stdout", SIGTERM, 128 + SIGTERM}, {"enter\n", "frames/frame-000001.png", SIGINT, 255}};
    for (const Case& c : cases) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::vector<std::string> all{ROOMVIEW_BINARY, "--video=none", "--keys=-", "--dump=" + s.path("frames"),
                                     "--overwrite"};
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string out = s.path(".stdout");
        fs::remove(out);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        DefaultStopSignals defaults;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, &defaults.attr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[0]);
        ASSERT_EQ(write(fds[1], c.written, strlen(c.written)), ssize_t(strlen(c.written)));
        // The help screen is on standard output before line 1 is read.
        for (int i = 0; i < 6000 && !(fs::exists(s.path(c.awaited)) && fs::file_size(s.path(c.awaited)) > 0); ++i)
            usleep(10000);
        kill(pid, c.signal_number);
        const int status = wait_for_exit(pid);
        close(fds[1]);
        EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == c.code)
            << c.signal_number << ": status " << status;
    }
}

// Starts the program with these arguments, standard input from stdin_fd (-1:
// /dev/null) and standard output and error into s's .stdout and .stderr.
pid_t spawn(std::vector<std::string> args, int stdin_fd, const Scratch& s)
{
    args.insert(args.begin(), ROOMVIEW_BINARY);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdin_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string out = s.path(".stdout"), err = s.path(".stderr");
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    DefaultStopSignals defaults;
    if (posix_spawn(&pid, argv[0], &actions, &defaults.attr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits (at most a minute) until process pid handles signal_number: from then
// on a stop has its own exit code.
// Under an emulator (qemu-user) the emulator catches every signal from its
// own start, so the process must also be seen asleep, waiting for the file
// it blocks on, a few times in a row: its start-up, handlers included, is
// then behind it.
bool wait_for_handler(pid_t pid, int signal_number)
{
    const std::string status_path = "/proc/" + std::to_string(pid) + "/status";
    int asleep = 0;
    for (int i = 0; i < 6000; ++i) {
        std::ifstream in(status_path);
        bool caught = false, sleeping = false;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("SigCgt:", 0) == 0 &&
                (std::strtoull(line.c_str() + 7, nullptr, 16) >> (signal_number - 1) & 1))
                caught = true;
            if (line.rfind("State:", 0) == 0 && line.find("(sleeping)") != std::string::npos) sleeping = true;
        }
        asleep = caught && sleeping ? asleep + 1 : 0;
        if (asleep == 3) return true;
        usleep(10000);
    }
    return false;
}

// Waits (at most a minute) until the run has shown its help screen.
bool wait_for_help_screen(const Scratch& s)
{
    for (int i = 0; i < 6000; ++i) {
        if (test::read_file_text(s.path(".stdout")).find("appuiez sur un touche") != std::string::npos)
            return true;
        usleep(10000);
    }
    return false;
}

// A line that never ends, from a device or a pipe kept open, is refused as
// soon as it outgrows its bound: one line, exit 2, no waiting for its end.
TEST(EndToEnd, AnEndlessLineIsRefusedOnceItOutgrowsItsBound)
{
    Scratch s;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    const std::string line(70000, 'a');  // more than a line holds, no line end
    ASSERT_EQ(write(fds[1], line.data(), line.size()), ssize_t(line.size()));
    const std::pair<std::string, std::string> cases[] = {{"/dev/zero", "/dev/zero"}, {"-", "standard input"}};
    for (const auto& [keys, name] : cases) {
        const pid_t pid = spawn({"--video=none", "--keys=" + keys}, fds[0], s);
        ASSERT_GT(pid, 0);
        const int status = wait_for_exit(pid);
        EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 2) << keys << ": status " << status;
        EXPECT_EQ(test::read_file_text(s.path(".stderr")), "roomview: " + name + ": line 1: longer than 65536 bytes\n");
    }
    close(fds[0]);
    close(fds[1]);
}

// Bytes that keep coming without a line end do not keep a stop from being
// seen.
TEST(EndToEnd, AStopEndsARunReadingALineThatKeepsComing)
{
    Scratch s;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = spawn({"--video=none", "--keys=-"}, fds[0], s);
    ASSERT_GT(pid, 0);
    close(fds[0]);
    std::atomic<bool> writing{true};
    auto old_sigpipe = std::signal(SIGPIPE, SIG_IGN);  // the run's end closes the pipe
    std::thread writer([&] {
        // A byte a millisecond: far from the bound for as long as this runs.
        while (writing && write(fds[1], "a", 1) == 1) usleep(1000);
    });
    ASSERT_TRUE(wait_for_help_screen(s));
    usleep(100000);  // the reader is now taking the bytes as they come
    kill(pid, SIGTERM);
    const int status = wait_for_exit(pid);
    writing = false;
    close(fds[1]);  // ends a write that the closed pipe has not
    writer.join();
    std::signal(SIGPIPE, old_sigpipe);
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << "status " << status;
}

// A stop while start-up waits (for the writer of a FIFO of keys, for the
// reader of a FIFO to record to) has its exit code and leaves no file behind.
TEST(EndToEnd, AStopWhileStartingLeavesNoFileAndHasItsCode)
{
    Scratch s;
    const std::string good = s.write("good", "enter\n");
    ASSERT_EQ(mkfifo(s.path("keys.fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(s.path("record.fifo").c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        int signal_number;
        int code;
    };
    const Case cases[] = {
        {{"--video=none", "--keys=" + s.path("keys.fifo"), "--record=" + s.path("rec.keys")}, SIGTERM, 128 + SIGTERM},
        {{"--video=none", "--keys=" + s.path("keys.fifo"), "--record=" + s.path("rec.keys")}, SIGINT, 255},
        {{"--video=none", "--keys=" + good, "--record=" + s.path("record.fifo")}, SIGINT, 255},
        {{"--video=none", "--keys=" + good, "--record=" + s.path("record.fifo")}, SIGHUP, 128 + SIGHUP},
    };
    for (const Case& c : cases) {
        fs::remove(s.path("rec.keys"));
        const pid_t pid = spawn(c.args, -1, s);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(wait_for_handler(pid, c.signal_number));
        kill(pid, c.signal_number);
        const int status = wait_for_exit(pid);
        EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == c.code)
            << c.args[2] << ", signal " << c.signal_number << ": status " << status << ", "
            << test::read_file_text(s.path(".stderr"));
        for (const auto& e : fs::directory_iterator(s.dir))
            EXPECT_EQ(e.path().filename().string().rfind("rec.keys.", 0), std::string::npos)
                << "a temporary file left: " << e.path();
    }
}

// Standard input fed one line at a time, each only once the frame before it
// was saved: a run that read its script whole first would never show frame 1.
TEST(EndToEnd, AScriptOnStandardInputIsReadAsTheFramesNeedIt)
{
    Scratch s;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string frames = s.path("frames");
    std::vector<std::string> all{ROOMVIEW_BINARY, "--video=none", "--keys=-", "--dump=" + frames};
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    int frame = 0;
    for (const char* line : {"enter\n", "left\n", "left\n"}) {
        ASSERT_EQ(write(fds[1], line, strlen(line)), ssize_t(strlen(line)));
        ++frame;  // line k is typed before frame k
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06d.png", frame);
        ASSERT_TRUE(wait_for_file(frames + name)) << name;
    }
    close(fds[1]);  // the script ends: Escape
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(pictures(frames).size(), 3u);
}

// A frame that cannot be saved (its name taken by a folder, made once the
// run is under way) ends the run with code 4 and its error; the frames before
// it are all there and no later one, nor any temporary file, is left, though
// the frames are saved on other threads while the next ones are drawn.
TEST(EndToEnd, AFrameThatCannotBeSavedEndsTheRunAndNoLaterFrameIsLeft)
{
    Scratch s;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string frames = s.path("frames");
    std::vector<std::string> all{ROOMVIEW_BINARY, "--video=none", "--keys=-", "--dump=" + frames};
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, 1, s.path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, s.path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    const std::string first = "enter\n";
    ASSERT_EQ(write(fds[1], first.data(), first.size()), ssize_t(first.size()));
    ASSERT_TRUE(wait_for_file(frames + "/frame-000001.png"));
    fs::create_directory(frames + "/frame-000003.png");
    std::ofstream(frames + "/frame-000003.png/inside") << "x";
    std::string rest;
    for (int i = 0; i < 20; ++i) rest += "left\n";
    ASSERT_EQ(write(fds[1], rest.data(), rest.size()), ssize_t(rest.size()));
    close(fds[1]);
    const int status = wait_for_exit(pid);
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 4) << status;
    EXPECT_EQ(test::read_file_text(s.path("err")),
              "roomview: cannot save the frame: " + frames + "/frame-000003.png: Is a directory\n");
    EXPECT_EQ(test::read_file_text(s.path("out")).find("Bon ben"), std::string::npos);
    EXPECT_EQ(pictures(frames),
              (std::vector<std::string>{"frame-000001.png", "frame-000002.png", "frame-000003.png"}));
}

TEST(EndToEnd, VersionIsTheProjectsAndNothingRuns)
{
    Scratch s;
    RunResult r = run({"--version", "--video=none"}, s);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "roomview " ROOMVIEW_VERSION "\n");
    EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace rv
