// The program's video captures decoded again by the FFmpeg libraries: the
// lossless ones give back --dump's frames exactly, the web ones the right
// number of frames at 1600 x 1200 with every pixel's block in its colour.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cmath>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/png_read.h"
#include "support/run_binary.h"
#include "support/video_read.h"

namespace rv {
namespace {

namespace fs = std::filesystem;
using test::RunResult;
using test::Scratch;

constexpr int WIDTH = 320, HEIGHT = 200;

// A walk that turns, tilts and moves, so consecutive frames differ.
std::string walk_keys()
{
    std::string s = "\n";
    for (const char* k : {"left", "left", "f", "f", "f", "up", "g", "right", "right", "right", "v", "delete",
                          "pagedown", "b", "down", "down", "f", "left", "", "f"})
        s += std::string(k) + "\n";
    return s + "escape\n";
}

RunResult run(const std::vector<std::string>& args, const Scratch& s)
{
    return test::run_binary(ROOMVIEW_BINARY, args, s);
}

// The dumped frames as R, G, B, through their palette.
std::vector<std::vector<uint8_t>> dumped_frames(const std::string& dir)
{
    std::vector<std::vector<uint8_t>> frames;
    for (int k = 1;; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06d.png", k);
        test::PngImage png;
        if (!test::read_png(dir + name, png)) break;
        std::vector<uint8_t> rgb;
        for (uint8_t i : png.pixels) rgb.insert(rgb.end(), {png.palette[i].red, png.palette[i].green, png.palette[i].blue});
        frames.push_back(std::move(rgb));
    }
    return frames;
}

struct Walk {
    Scratch s;
    std::vector<std::vector<uint8_t>> frames;
    std::string keys;
    Walk()
    {
        keys = s.write("walk.keys", walk_keys());
        RunResult r = run({"--video=none", "--keys=" + keys, "--dump=" + s.path("frames")}, s);
        EXPECT_EQ(r.code, 0) << r.err;
        frames = dumped_frames(s.path("frames"));
    }
};

const Walk& walk()
{
    static Walk w;
    return w;
}

// pts step per frame in the stream's time base, at the default rate of 70.
struct Lossless {
    const char* extension;
    const char* codec;
    double seconds_per_frame;
};

void PrintTo(const Lossless& c, std::ostream* out) { *out << c.extension; }

class LosslessCapture : public ::testing::TestWithParam<Lossless> {};

TEST_P(LosslessCapture, DecodesToTheDumpedFramesBitForBit)
{
    const Lossless c = GetParam();
    const Walk& w = walk();
    ASSERT_EQ(w.frames.size(), 21u);
    Scratch s;
    const std::string video = s.path(std::string("walk.") + c.extension);
    RunResult r = run({"--video=none", "--keys=" + w.keys, "--capture=" + video}, s);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    test::DecodedVideo d = test::decode_video(video);
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.codec, c.codec);
    ASSERT_EQ(d.frames.size(), w.frames.size());
    for (size_t k = 0; k < d.frames.size(); ++k) {
        const test::DecodedFrame& f = d.frames[k];
        ASSERT_EQ(f.width, WIDTH);
        ASSERT_EQ(f.height, HEIGHT);
        ASSERT_EQ(f.rgb.size(), w.frames[k].size()) << "frame " << k + 1 << " in " << av_get_pix_fmt_name(f.format);
        EXPECT_TRUE(f.rgb == w.frames[k]) << "frame " << k + 1;
        const double at = double(f.pts) * d.time_base.num / d.time_base.den;
        EXPECT_NEAR(at, k * c.seconds_per_frame, 1e-3) << "frame " << k + 1;
    }
}

// FFV1 keeps the rate; the GIF's delays are 2 hundredths, the shortest that
// browsers show as given.
INSTANTIATE_TEST_SUITE_P(Formats, LosslessCapture,
                         ::testing::Values(Lossless{"mkv", "ffv1", 1.0 / 70}, Lossless{"gif", "gif", 0.02}),
                         [](const auto& info) { return std::string(info.param.extension); });

// BT.601 limited-range luma of an 8-bit colour.
double luma_of(const uint8_t* rgb) { return 16 + (65.481 * rgb[0] + 128.553 * rgb[1] + 24.966 * rgb[2]) / 255; }

class WebCapture : public ::testing::TestWithParam<const char*> {};

// Each pixel is a 5 x 6 block: the luma at a block's centre is that of its
// pixel's colour, within what the lossy codec may change.
TEST_P(WebCapture, DecodesToEveryFrameAt1600x1200InBlocks)
{
    const Walk& w = walk();
    Scratch s;
    const std::string video = s.path(std::string("walk.") + GetParam());
    RunResult r = run({"--video=none", "--keys=" + w.keys, "--capture=" + video}, s);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    test::DecodedVideo d = test::decode_video(video);
    ASSERT_EQ(d.error, "");
    ASSERT_EQ(d.frames.size(), w.frames.size());
    for (size_t k = 0; k < d.frames.size(); ++k) {
        const test::DecodedFrame& f = d.frames[k];
        ASSERT_EQ(f.width, 1600);
        ASSERT_EQ(f.height, 1200);
        ASSERT_EQ(f.format, AV_PIX_FMT_YUV420P);
        double total = 0;
        for (int y = 0; y < HEIGHT; ++y)
            for (int x = 0; x < WIDTH; ++x) {
                const double want = luma_of(&w.frames[k][size_t(y * WIDTH + x) * 3]);
                total += std::abs(f.luma[size_t(y * 6 + 3) * 1600 + size_t(x * 5 + 2)] - want);
            }
        EXPECT_LT(total / (WIDTH * HEIGHT), 3.0) << "frame " << k + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, WebCapture, ::testing::Values("mp4", "webm"),
                         [](const auto& info) { return std::string(info.param); });

// What cannot be written ends the run with exit 4 and one line, leaving no
// file under the name; a name that asks for no format is a bad command line.
TEST(Capture, UnwritableOrUnknownTargetsAreRefused)
{
    Scratch s;
    const std::string keys = s.write("walk.keys", "\nleft\n");
    fs::create_directory(s.path("folder.mkv"));
    struct Case {
        std::string target;
        int code;
        std::string line;
    };
    const std::vector<Case> cases = {
        {s.path("missing/walk.mkv"), 4, "roomview: cannot write the capture: " + s.path("missing/walk.mkv") +
                                            ": No such file or directory\n"},
        {s.path("folder.mkv"), 4, "roomview: cannot write the capture: " + s.path("folder.mkv") + ": Is a directory\n"},
        {s.path("walk.avi"), 2, "roomview: --capture: the name must end in .mkv, .gif, .mp4 or .webm, not '" +
                                    s.path("walk.avi") + "'\n"},
    };
    for (const Case& c : cases) {
        RunResult r = run({"--video=none", "--keys=" + keys, "--capture=" + c.target}, s);
        EXPECT_EQ(r.code, c.code) << c.target;
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(r.out, "") << c.target;
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(s.dir)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"folder.mkv", "walk.keys"}));
}

// A capture that stops being written mid-run (here the file size limit, as a
// full disk would): exit 4, one line, and neither the final name nor the
// temporary file is left.
TEST(Capture, AWriteFailingMidRunEndsTheRunAndLeavesNothing)
{
    Scratch s;
    const std::string keys = s.write("walk.keys", walk_keys());
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;  // a few frames' worth
    // The limit and the ignored signal reach the program through exec.
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    RunResult r = run({"--video=none", "--keys=" + keys, "--capture=" + s.path("walk.mkv")}, s);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.err, "roomview: cannot write the capture: " + s.path("walk.mkv") + ": File too large\n");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(s.dir)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"walk.keys"});
}

}  // namespace
}  // namespace rv
