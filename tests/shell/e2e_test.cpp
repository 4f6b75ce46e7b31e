// The built program, headless: what reaches standard output, the saved
// frames, the exit codes, bad command lines, and a recorded run replayed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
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

// The help screen as the terminal shows it: UTF-8, trailing blanks gone.
const char HELP_TEXT[] =
    "tourner \u00e0 gauche = fl\u00e8che gauche\n"
    "tourner \u00e0 droite = fl\u00e8che droite\n"
    "tourner la t\u00eate en haut = fl\u00e8che haut\n"
    "tourner la t\u00eate en bas = fl\u00e8che bas\n"
    "Avancer = touche \"f\"\n"
    "Reculer = touche \"v\"\n"
    "Translate gauche = delete\n"
    "Translate droite = Page Down\n"
    "Translate Haut = touche \"g\"\n"
    "Translate Bas = touche \"b\"\n"
    "Exit = Escape\n"
    "\n"
    "bon ben si vous n'aimez pas mes touches, changez les...\n"
    "\n"
    " Attachez votre ceinture et appuiez sur un touche...\n";

const std::regex REPORT_LINE(
    "Bon ben c'est pas les images par secondes qui \u00e9ffrayent:  \\d\\.\\d{14}E[+-]\\d{4}");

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
    ASSERT_EQ(r.out.substr(0, sizeof HELP_TEXT - 1), HELP_TEXT);
    std::string rest = r.out.substr(sizeof HELP_TEXT - 1);
    ASSERT_FALSE(rest.empty());
    ASSERT_EQ(rest.back(), '\n');
    std::string report = rest.substr(0, rest.size() - 1);
    EXPECT_TRUE(std::regex_match(report, REPORT_LINE)) << report;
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
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus' (--help)"},
        {{"--video=vga"}, "--video: expected auto, sdl, tty or none, not 'vga'"},
        {{"--keys"}, "option '--keys' needs a value (--help)"},
        {{"--video=none", "stray"}, "unexpected argument 'stray' (--help)"},
        {{"--xms-kb=lots", "--video=none"}, "--xms-kb: expected a whole number of KB from 0 to 4194304, not 'lots'"},
        {{"--heap-kb=-1", "--video=none"}, "--heap-kb: expected a whole number of KB from 0 to 1048576, not '-1'"},
        {{"--video=tty", "--keys=" + good}, "--keys and --dump work only with --video=none"},
        {{"--video=none", "--keys=" + s.path("missing"), "--dump=" + dump, "--record=" + rec},
         s.path("missing") + ": No such file or directory"},
        {{"--video=none", "--keys=" + bad, "--dump=" + dump, "--record=" + rec},
         bad + ": line 3: unknown key 'foo'"},
        {{"--video=none", "--keys=" + good, "--dump=" + plain + "/frames", "--record=" + rec},
         plain + "/frames: Not a directory"},
        {{"--video=none", "--keys=" + good, "--record=" + plain + "/rec"}, plain + "/rec: Not a directory"},
    };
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
        EXPECT_EQ(files, 3u) << c.error;
    }
}

TEST(EndToEnd, HelpListsEveryOption)
{
    Scratch s;
    RunResult r = run({"--help"}, s);
    EXPECT_EQ(r.code, 0);
    for (const char* option : {"--video=", "--keys=", "--dump=", "--record=", "--vsync", "--xms-kb=",
                               "--heap-kb=", "--help", "--version"})
        EXPECT_NE(r.out.find(std::string("  ") + option), std::string::npos) << option;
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
