// Key scripts: tokens, errors, lines, the inverse formatting, the recorder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.h"
#include "host/key_recorder.h"
#include "host/key_script.h"

namespace rv {
namespace {

KeyLine parse_ok(const std::string& line)
{
    KeyLine out;
    std::string error;
    EXPECT_TRUE(parse_key_line(line, 1, out, error)) << line << ": " << error;
    return out;
}

TEST(KeyScript, TokensTypeTheirBytes)
{
    const std::pair<const char*, KeyLine> cases[] = {
        {"up", {0, 72}},         {"down", {0, 80}},       {"left", {0, 75}},
        {"right", {0, 77}},      {"delete", {0, 83}},     {"pagedown", {0, 81}},
        {"insert", {0, 82}},     {"home", {0, 71}},       {"end", {0, 79}},
        {"pageup", {0, 73}},     {"f1", {0, 59}},         {"f10", {0, 68}},
        {"escape", {27}},        {"enter", {13}},         {"space", {32}},
        {"backspace", {8}},      {"tab", {9}},            {"Escape", {27}},
        {"PAGEDOWN", {0, 81}},   {"f", {'f'}},            {"F", {'F'}},
        {"#", {'#'}},            {"~", {'~'}},            {"#0", {0}},
        {"#255", {255}},         {"#007", {7}},           {"", {}},
        {" \t ", {}},            {"left f", {0, 75, 'f'}}, {"\tescape  up\t", {27, 0, 72}},
        {"#0 #30", {0, 30}},
    };
    for (const auto& [text, bytes] : cases) EXPECT_EQ(parse_ok(text), bytes) << "'" << text << "'";
}

TEST(KeyScript, BadTokensNameTheLineAndTheToken)
{
    const std::pair<const char*, const char*> cases[] = {
        {"foo", "line 3: unknown key 'foo'"},
        {"up foo down", "line 3: unknown key 'foo'"},
        {"ff", "line 3: unknown key 'ff'"},
        {"f11", "line 3: unknown key 'f11'"},
        {"#256", "line 3: byte out of range '#256' (0-255)"},
        {"#99999", "line 3: byte out of range '#99999' (0-255)"},
        {"#-1", "line 3: unknown key '#-1'"},
        {"#1a", "line 3: unknown key '#1a'"},
        {"\xC3\xA9", "line 3: unknown key '\xC3\xA9'"},
    };
    for (auto [text, message] : cases) {
        KeyLine out;
        std::string error;
        EXPECT_FALSE(parse_key_line(text, 3, out, error)) << text;
        EXPECT_EQ(error, message);
    }
}

TEST(KeyScript, ALineCannotHoldMoreThanTheKeyboardBuffer)
{
    std::string line;
    for (size_t i = 0; i < KeyboardBuffer::CAPACITY / 2; ++i) line += "up ";
    EXPECT_EQ(parse_ok(line).size(), KeyboardBuffer::CAPACITY);
    KeyLine out;
    std::string error;
    EXPECT_FALSE(parse_key_line(line + "x", 2, out, error));
    EXPECT_EQ(error.rfind("line 2: too many keys", 0), 0u) << error;
}

TEST(KeyScript, ScriptsSplitIntoLines)
{
    struct Case {
        const char* text;
        std::vector<KeyLine> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"\n", {{}}},
        {"enter\nup\nescape\n", {{13}, {0, 72}, {27}}},
        {"enter\nup\nescape", {{13}, {0, 72}, {27}}},
        {"\n\nf\n", {{}, {}, {'f'}}},
        {"left\r\nf\r\n", {{0, 75}, {'f'}}},
        {"a\n\n", {{'a'}, {}}},
    };
    for (const Case& c : cases) {
        std::vector<KeyLine> lines;
        std::string error;
        ASSERT_TRUE(parse_key_script(c.text, lines, error)) << error;
        EXPECT_EQ(lines, c.lines) << "'" << c.text << "'";
    }
    std::vector<KeyLine> lines;
    std::string error;
    EXPECT_FALSE(parse_key_script("enter\nup\nfoo\n", lines, error));
    EXPECT_EQ(error, "line 3: unknown key 'foo'");
}

TEST(KeyScript, ReadingAFileNamesItInErrors)
{
    std::string dir = testing::TempDir();
    std::string path = dir + "/key_script_test_script.txt";
    std::ofstream(path) << "enter\nleft\nbogus\n";
    std::vector<KeyLine> lines;
    std::string error;
    EXPECT_FALSE(read_key_script(path, lines, error));
    EXPECT_EQ(error, path + ": line 3: unknown key 'bogus'");
    std::ofstream(path) << "enter\nleft\n";
    ASSERT_TRUE(read_key_script(path, lines, error)) << error;
    EXPECT_EQ(lines, (std::vector<KeyLine>{{13}, {0, 75}}));
    std::filesystem::remove(path);
    EXPECT_FALSE(read_key_script(path, lines, error));
    EXPECT_NE(error.find(path), std::string::npos);
}

TEST(KeyScript, FormattingNamesKeysWherePossible)
{
    const std::pair<KeyLine, const char*> cases[] = {
        {{}, ""},
        {{0, 72}, "up"},
        {{0, 81, 0, 83}, "pagedown delete"},
        {{27}, "escape"},
        {{13, 32, 8, 9}, "enter space backspace tab"},
        {{'f', 'F', '#', '~'}, "f F # ~"},
        {{0, 30}, "#0 #30"},
        {{0, 'Z'}, "#0 #90"},
        {{0}, "#0"},
        {{1, 127, 128, 255}, "#1 #127 #128 #255"},
        {{0, 0, 72}, "#0 #0 H"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(format_key_line(bytes), text);
}

TEST(KeyScript, FormattedLinesParseBackToTheSameBytes)
{
    std::vector<KeyLine> samples;
    for (int b = 0; b < 256; ++b) samples.push_back({uint8_t(b)});
    for (int s = 0; s < 256; ++s) samples.push_back({0, uint8_t(s)});
    samples.push_back({0, 72, 'f', 0, 0, 27, 0});
    for (const KeyLine& bytes : samples) {
        std::string text = format_key_line(bytes);
        EXPECT_EQ(parse_ok(text), bytes) << "'" << text << "'";
    }
    std::vector<KeyLine> lines = {{13}, {}, {0, 75}, {}, {27}};
    std::vector<KeyLine> back;
    std::string error;
    ASSERT_TRUE(parse_key_script(format_key_script(lines), back, error));
    EXPECT_EQ(back, lines);
}

// --- the recorder -------------------------------------------------------------

std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

size_t files_in(const std::string& dir)
{
    size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++n;
    return n;
}

class KeyRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = test::make_temp_dir("roomview-key_recorder_test");
        ASSERT_FALSE(dir.empty());
        path = dir + "/session.keys";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir, path;
};

TEST_F(KeyRecorderTest, OneLinePerFrameAndTheKeysAfterTheLastFrame)
{
    KeyRecorder r(path);
    std::string error;
    ASSERT_TRUE(r.open(error)) << error;
    EXPECT_FALSE(std::filesystem::exists(path));  // only the temporary so far
    r.key_read('a');  // help screen
    r.key_read(13);
    r.frame_shown();                              // frame 1
    r.key_read(0);
    r.key_read(72);
    r.frame_shown();  // frame 2
    r.frame_shown();  // frame 3: nothing read after frame 2
    r.key_read(27);
    r.run_ended();
    ASSERT_TRUE(r.written()) << r.error();
    EXPECT_EQ(read_text(path), "a enter\nup\n\nescape\n");
    EXPECT_EQ(files_in(dir), 1u);
    r.run_ended();  // once only
    EXPECT_EQ(read_text(path), "a enter\nup\n\nescape\n");
}

TEST_F(KeyRecorderTest, EachLineIsOnDiskOnceItsFrameIsShown)
{
    KeyRecorder r(path);
    std::string error;
    ASSERT_TRUE(r.open(error)) << error;
    r.key_read(13);
    r.frame_shown();
    r.key_read('f');
    r.frame_shown();
    r.key_read('v');  // not finished: no frame shown after it yet
    std::string temp;
    for (auto& e : std::filesystem::directory_iterator(dir)) temp = e.path().string();
    EXPECT_EQ(read_text(temp), "enter\nf\n");
}

TEST_F(KeyRecorderTest, ARecorderThatNeverEndsLeavesNothing)
{
    {
        KeyRecorder r(path);
        std::string error;
        ASSERT_TRUE(r.open(error));
        r.key_read(13);
        EXPECT_EQ(files_in(dir), 1u);
    }
    EXPECT_EQ(files_in(dir), 0u);
}

TEST_F(KeyRecorderTest, AFolderThatIsNotThereIsRefusedAtOpen)
{
    KeyRecorder r(dir + "/missing/session.keys");
    std::string error;
    EXPECT_FALSE(r.open(error));
    EXPECT_NE(error.find("missing/session.keys"), std::string::npos) << error;
    r.run_ended();
    EXPECT_FALSE(r.written());
}

}  // namespace
}  // namespace rv
