// The headless front end: script and dump folder checked up front, the text
// screen on standard output at every key wait, one key line per read, frames
// saved as PNG files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "host/frontends.h"
#include "host/key_script.h"
#include "pc/pc.h"
#include "support/png_read.h"

namespace rv {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder, a Pc of its own and one front end. start() must come before a
// test shows frames or reads keys, since it attaches pc with the front end those calls go through.
class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = test::make_temp_dir("roomview-headless_test");
        ASSERT_FALSE(dir.empty());
        clear_stop_request();
    }
    void TearDown() override
    {
        // pc holds a bare pointer to the front end, so it is detached before reset() destroys what
        // it points to.
        pc_attach(nullptr);
        frontend.reset();  // its script closed first: Windows removes no open file
        fs::remove_all(dir);
    }

    // Binary mode keeps the bytes and line ends as the test wrote them. The name is fixed, so a
    // second call replaces the earlier script, and the unnamed stream closes before the path is
    // returned.
    std::string script(const std::string& text)
    {
        std::string path = dir + "/keys";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // A front end for this script, attached to pc; nullptr and error otherwise.
    bool start(const std::string& text, const std::string& dump = "", bool overwrite = false)
    {
        FrontendOptions o;
        o.keys_path = script(text);
        o.dump_dir = dump;
        o.overwrite = overwrite;
        std::string error;
        // In a test that starts more than once, this assignment destroys the earlier front end, so
        // pc.frontend must be set anew below before it is used.
        frontend = make_headless_frontend(o, error);
        if (!frontend) {
            ADD_FAILURE() << error;
            return false;
        }
        pc.frontend = frontend.get();
        pc_attach(&pc);
        return true;
    }

    // Everything readable now, as the frame loop would read it.
    KeyLine read_all_pending()
    {
        // An empty result means that no key was waiting. Extended keys come as two bytes, 0 and
        // then a code, so "up" reads as {0, 72}.
        KeyLine keys;
        while (key_available()) keys.push_back(key_read());
        return keys;
    }

    void show_frame(uint8_t colour)
    {
        // The first pixel is one higher than the rest, so a saved picture can be checked for
        // position as well as colour: show_frame(4) gives 5, 4, 4 and so on.
        std::vector<uint8_t> picture(SCREEN_BYTES, colour);
        picture[0] = uint8_t(colour + 1);
        display_copy(picture.data());
    }

    std::string dir;
    Pc pc;
    std::unique_ptr<Frontend> frontend;
};

TEST_F(HeadlessTest, BadScriptsAndDumpFoldersAreRefusedBeforeAnythingRuns)
{
    // A plain file can neither be the dump folder nor have a folder made beneath it; two of the
    // cases rest on this.
    std::ofstream(dir + "/plain") << "x";
    struct Case {
        std::string keys_text;  // empty: no such file
        std::string dump;
        std::string error;
    };
    const std::string keys = dir + "/keys";
    std::vector<Case> cases = {
        {"enter\nup\nfoo\n", "", keys + ": line 3: unknown key 'foo'"},
        {"enter\n#300\n", "", keys + ": line 2: byte out of range '#300' (0-255)"},
        {"\xEF\xBB\xBF\n\x1b[2J\n", "", keys + ": line 2: unknown key '\\x1b[2J'"},
        {"", "", keys + ": No such file or directory"},
        {"enter\n", dir + "/plain", dir + "/plain: "},
        {"enter\n", dir + "/plain/frames", dir + "/plain/frames: "},
    };
    // Links that cannot become the folder: refused here, not at the first
    // frame (where the system makes links: not under every Windows).
    std::error_code no_links;
    fs::create_symlink("nowhere", dir + "/dangling", no_links);
    // This link names itself, so following it never ends. It is tried only when the first link
    // could be made, and no_links then tells the outcome for both.
    if (!no_links) fs::create_symlink("loop", dir + "/loop", no_links);
#ifndef _WIN32
    // Outside Windows a failure to make links must not silently drop the link cases.
    ASSERT_FALSE(no_links) << no_links.message();
#endif
    if (!no_links)
        cases.insert(cases.end(), {
            {"enter\n", dir + "/dangling", dir + "/dangling: a symbolic link that leads nowhere"},
            {"enter\n", dir + "/dangling/frames", dir + "/dangling: a symbolic link that leads nowhere"},
            {"enter\n", dir + "/loop", dir + "/loop: Too many levels of symbolic links"},
            {"enter\n", dir + "/loop/frames", dir + "/loop/frames: Too many levels of symbolic links"},
        });
    for (const Case& c : cases) {
        // The script of the case before would otherwise remain, and the case with empty text needs
        // the file to be absent.
        fs::remove(keys);
        if (!c.keys_text.empty()) std::ofstream(keys) << c.keys_text;
        FrontendOptions o;
        o.keys_path = keys;
        o.dump_dir = c.dump;
        std::string error;
        EXPECT_EQ(make_headless_frontend(o, error), nullptr) << c.error;
        // Just the beginning is compared, because the cases with the plain file end at the colon
        // and leave the system's reason open.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

TEST_F(HeadlessTest, AMissingDumpFolderIsMadeAtTheFirstFrame)
{
    const std::string frames = dir + "/new/frames";
    ASSERT_TRUE(start("enter\n", frames));
    EXPECT_FALSE(fs::exists(dir + "/new"));
    // The count is 1 because start() wrote the keys file into the same folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
        << "only the script: the write probe is gone";
    show_frame(1);
    set_video_mode(VIDEO_MODE_TEXT);  // leaving the frames waits for their writing
    EXPECT_TRUE(fs::exists(frames + "/frame-000001.png"));
}

// A folder holding frames is another run's: refused, untouched, unless they
// are to be replaced, and then removed only once this run's frames come.
TEST_F(HeadlessTest, AnEarlierRunsFramesAreReplacedOnlyWhenAskedTo)
{
    const std::string frames = dir + "/frames";
    fs::create_directory(frames);
    std::ofstream(frames + "/frame-000007.png") << "old";
    std::ofstream(frames + "/notes.txt") << "mine";
    FrontendOptions o;
    o.dump_dir = frames;
    std::string error;
    // Called directly because start() would record the expected refusal as a test failure.
    EXPECT_EQ(make_headless_frontend(o, error), nullptr);
    EXPECT_EQ(error, frames + ": holds the frames of another run (--overwrite replaces them)");
    EXPECT_TRUE(fs::exists(frames + "/frame-000007.png"));

    o.overwrite = true;
    ASSERT_TRUE(start("enter\n", frames, true));
    // Making the front end must not delete anything yet; the old frame goes during the first
    // show_frame, before its picture is waited for.
    EXPECT_TRUE(fs::exists(frames + "/frame-000007.png"));
    show_frame(1);
    EXPECT_FALSE(fs::exists(frames + "/frame-000007.png"));
    set_video_mode(VIDEO_MODE_TEXT);  // leaving the frames waits for their writing
    EXPECT_TRUE(fs::exists(frames + "/frame-000001.png"));
    EXPECT_TRUE(fs::exists(frames + "/notes.txt"));
}

TEST_F(HeadlessTest, TheHelpWaitPrintsTheScreenAndTypesTheFirstLine)
{
    ASSERT_TRUE(start("left f\nup\n"));
    // Byte 0x82 is é in code page 437 and comes out as the UTF-8 pair C3 A9. The expected text
    // also shows that trailing blanks are cut while leading ones and the empty line between stay.
    con_write("caf\x82   ");
    con_line_end();
    con_line_end();
    con_write(" x ");
    testing::internal::CaptureStdout();
    wait_key_available();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "caf\xC3\xA9\n\n x\n");
    EXPECT_TRUE(frontend->shows_text_on_stdout());
    EXPECT_EQ(read_all_pending(), (KeyLine{0, 75, 'f'}));
    con_write("more");
    // Writing after the wait makes the screen differ from what was printed, so the answer turns
    // false.
    EXPECT_FALSE(frontend->shows_text_on_stdout());
}

TEST_F(HeadlessTest, AnEmptyFirstLineTypesEnter)
{
    // No line at all, an empty line, and an empty line with another after it must each give Enter
    // (13). In the last one "up" must stay unread, as it belongs to the first frame.
    for (const char* text : {"", "\n", "\nup\n"}) {
        ASSERT_TRUE(start(text));
        testing::internal::CaptureStdout();
        wait_key_available();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(read_all_pending(), KeyLine{13}) << "'" << text << "'";
    }
}

TEST_F(HeadlessTest, EachFrameTypesTheNextLineThenEscapeOnce)
{
    ASSERT_TRUE(start("enter\nup\n\nf g\n"));
    testing::internal::CaptureStdout();
    wait_key_available();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(read_all_pending(), KeyLine{13});
    set_video_mode(VIDEO_MODE_GRAPHICS);
    // The help wait has used "enter", so the frames get "up", the blank line as no keys, and "f g"
    // as two keys at once. With the script used up comes one Escape (27), then nothing.
    const KeyLine expected[] = {{0, 72}, {}, {'f', 'g'}, {27}, {}, {}};
    for (const KeyLine& keys : expected) {
        show_frame(3);
        EXPECT_EQ(read_all_pending(), keys);
    }
}

TEST_F(HeadlessTest, AScriptEndingInEscapeGetsNoOtherEscape)
{
    ASSERT_TRUE(start("enter\nescape\n"));
    testing::internal::CaptureStdout();
    wait_key_available();
    testing::internal::GetCapturedStdout();
    read_all_pending();
    show_frame(1);
    EXPECT_EQ(read_all_pending(), KeyLine{27});
    // A second frame is needed to show that no Escape is added after the script's own.
    show_frame(1);
    EXPECT_EQ(read_all_pending(), KeyLine{});
}

TEST_F(HeadlessTest, EscapeAtTheHelpScreenDoesNotStandForTheLoopsEscape)
{
    // The help keys are thrown away, so the loop still needs its own Escape.
    ASSERT_TRUE(start("escape\n"));
    testing::internal::CaptureStdout();
    wait_key_available();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(read_all_pending(), KeyLine{27});
    show_frame(1);
    // The script is already used up here, so this Escape is the one the front end adds.
    EXPECT_EQ(read_all_pending(), KeyLine{27});
}

TEST_F(HeadlessTest, TheFinalWaitPrintsTheScreenAndLeavesItsKeyUnread)
{
    ASSERT_TRUE(start("enter\n"));
    // One capture spans both waits, so the exact match below also proves that the blank first
    // screen printed nothing.
    testing::internal::CaptureStdout();
    wait_key_available();
    read_all_pending();
    set_video_mode(VIDEO_MODE_GRAPHICS);
    show_frame(2);
    read_all_pending();
    set_video_mode(VIDEO_MODE_TEXT);
    con_write("report");
    con_line_end();
    wait_key_available();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "report\n");
    // The script has run out, yet the final wait must supply a key to return; it stays in the
    // keyboard buffer because nothing reads it.
    EXPECT_EQ(pc.keyboard.count, 1u);
    EXPECT_TRUE(frontend->shows_text_on_stdout());
}

TEST_F(HeadlessTest, FramesAreSavedNumberedFromOneWithTheDefaultPalette)
{
    std::string frames = dir + "/frames";
    ASSERT_TRUE(start("enter\n", frames));
    set_video_mode(VIDEO_MODE_GRAPHICS);
    show_frame(4);
    show_frame(9);
    // The frames are written on other threads; leaving the frames waits for them.
    set_video_mode(VIDEO_MODE_TEXT);
    uint8_t rgb[256][3];
    default_palette_rgb(rgb);
    const std::pair<const char*, uint8_t> expected[] = {{"frame-000001.png", 4}, {"frame-000002.png", 9}};
    for (auto [name, colour] : expected) {
        test::PngImage image;
        ASSERT_TRUE(test::read_png(frames + "/" + name, image)) << name;
        ASSERT_EQ(image.width, 320);
        ASSERT_EQ(image.height, 200);
        EXPECT_EQ(image.pixels[0], colour + 1);
        EXPECT_EQ(image.pixels[1], colour);
        // The last of the 320 x 200 pixels, at index 64000 - 1.
        EXPECT_EQ(image.pixels[63999], colour);
        ASSERT_EQ(image.palette.size(), 256u);
        EXPECT_EQ(image.palette[6].red, rgb[6][0]);
        EXPECT_EQ(image.palette[6].green, rgb[6][1]);
        EXPECT_TRUE(image.has_phys);
    }
    EXPECT_FALSE(fs::exists(frames + "/frame-000003.png"));
}

// The frame is written on another thread, so the run ends at a later frame
// or, at the latest, when the frames end for the report.
TEST_F(HeadlessTest, AFrameThatCannotBeSavedEndsTheRun)
{
    std::string frames = dir + "/frames";
    ASSERT_TRUE(start("enter\n", frames));
    show_frame(1);
    // Waits up to a minute (6000 x 10 ms) for frame 1 to be in place. Removing the folder sooner
    // could make frame 1 the one that fails, and the message must name frame 2.
    for (int i = 0; i < 6000 && !fs::exists(frames + "/frame-000001.png"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    fs::remove_all(frames);
    // Either call may throw, depending on how soon the writing thread meets the missing folder.
    try {
        show_frame(2);
        set_video_mode(VIDEO_MODE_TEXT);
        ADD_FAILURE() << "no stop";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 4);
        EXPECT_NE(e.message.find("frame-000002.png"), std::string::npos) << e.message;
    }
}

TEST_F(HeadlessTest, TheClockIsTheLocalTimeOfDay)
{
    ASSERT_TRUE(start("enter\n"));
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    TimeOfDay t = get_time();
    EXPECT_LT(t.hour, 24);
    EXPECT_LT(t.minute, 60);
    EXPECT_LT(t.second, 60);
    EXPECT_LT(t.hundredths, 100);
    int got = t.hour * 3600 + t.minute * 60 + t.second;
    int want = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    // The difference is taken round the clock so that midnight between the two readings does no
    // harm: got 1 and want 86399 give 2, and got one second behind want gives 86399, both
    // accepted.
    int apart = (got - want + 86400) % 86400;
    EXPECT_TRUE(apart <= 2 || apart >= 86400 - 2) << got << " vs " << want;
}

}  // namespace
}  // namespace rv
