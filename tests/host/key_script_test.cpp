// Key scripts: tokens, errors, lines, the inverse formatting, the recorder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.h"
#include "host/error_text.h"
#include "host/key_recorder.h"
#include "host/key_script.h"

namespace rv {
namespace {

// Checks the key script text format in both directions, and the recorder that writes it. Single
// lines go to parse_key_line, by way of parse_ok where the line must be good. Whole texts go
// mostly through split_both_ways, which gives the same text to parse_key_script, to a reader of a
// file and to a reader of a pipe, and wants one answer from the three. Formatted lines are parsed
// again and must give the bytes they came from. The recorder tests call open, start, key_read,
// frame_shown and run_ended in that order, then look at what is on disk.
KeyLine parse_ok(const std::string& line)
{
    KeyLine out;
    std::string error;
    // EXPECT and not ASSERT, since gtest's ASSERT macros need a function returning void. After a
    // failure the caller still gets out and its own comparison runs too.
    EXPECT_TRUE(parse_key_line(line, 1, out, error)) << line << ": " << error;
    return out;
}

TEST(KeyScript, TokensTypeTheirBytes)
{
    // An extended key is two bytes, 0 and a scan code, so "left f" gives 0, 75, 'f'. Names match
    // in either case, but a single character stands for itself, so "f" and "F" differ. After '#'
    // the value counts and not the number of digits: "#007" is 7. A line of blanks gives no bytes
    // and is no error.
    const std::pair<const char*, KeyLine> cases[] = {
        {"up", {0, 72}},         {"down", {0, 80}},       {"left", {0, 75}},
        {"right", {0, 77}},      {"delete", {0, 83}},     {"pagedown", {0, 81}},
        {"insert", {0, 82}},     {"home", {0, 71}},       {"end", {0, 79}},
        {"pageup", {0, 73}},     {"f1", {0, 59}},         {"f10", {0, 68}},
        {"escape", {27}},        {"enter", {13}},         {"space", {32}},
        {"backspace", {8}},      {"tab", {9}},            {"Escape", {27}},
        {"PAGEDOWN", {0, 81}},   {"f", {'f'}},            {"F", {'F'}},
        {"#", {'#'}},            {"~", {'~'}},            {"#0", {0}},
        {"#255", {255}},         {"#007", {7}},           {"#00001", {1}},
        {"#0000000000000000255", {255}},                  {"", {}},
        {" \t ", {}},            {"left f", {0, 75, 'f'}}, {"\tescape  up\t", {27, 0, 72}},
        {"#0 #30", {0, 30}},
        // Characters the window accepts as text: their code page 437 byte.
        {"\u00e9", {0x82}},     {"\u00c7", {0x80}},     {"\u00df \u00ff", {0xE1, 0x98}},
        {"\u2591", {0xB0}},     {"\u00a0", {0xFF}},
    };
    for (const auto& [text, bytes] : cases) EXPECT_EQ(parse_ok(text), bytes) << "'" << text << "'";
}

TEST(KeyScript, BadTokensNameTheLineAndTheToken)
{
    // '#' followed by digits alone is a number, refused for its range when above 255, even one too
    // long for any integer type. '#' followed by anything else is an unknown key. The message
    // quotes the token as typed, so "#0256" keeps its zero, and in "up foo down" it names only the
    // token at fault.
    const std::pair<const char*, const char*> cases[] = {
        {"foo", "line 3: unknown key 'foo'"},
        {"up foo down", "line 3: unknown key 'foo'"},
        {"ff", "line 3: unknown key 'ff'"},
        {"f11", "line 3: unknown key 'f11'"},
        {"#256", "line 3: byte out of range '#256' (0-255)"},
        {"#99999", "line 3: byte out of range '#99999' (0-255)"},
        {"#0256", "line 3: byte out of range '#0256' (0-255)"},
        {"#99999999999999999999", "line 3: byte out of range '#99999999999999999999' (0-255)"},
        {"#-1", "line 3: unknown key '#-1'"},
        {"#1a", "line 3: unknown key '#1a'"},
        // No code page 437 form, or one the window does not accept as text
        // (the glyphs of control codes), or not UTF-8: shown escaped.
        {"\u20ac", "line 3: unknown key '\\xe2\\x82\\xac'"},
        {"\u263a", "line 3: unknown key '\\xe2\\x98\\xba'"},
        {"\xC3", "line 3: unknown key '\\xc3'"},
        {"\xC0\xA9", "line 3: unknown key '\\xc0\\xa9'"},
        {"\x1b]0;owned\x07", "line 3: unknown key '\\x1b]0;owned\\x07'"},
        {"#1\x1b", "line 3: unknown key '#1\\x1b'"},
        {"\x7f\x7f", "line 3: unknown key '\\x7f\\x7f'"},
    };
    for (auto [text, message] : cases) {
        KeyLine out;
        std::string error;
        EXPECT_FALSE(parse_key_line(text, 3, out, error)) << text;
        EXPECT_EQ(error, message);
    }
}

TEST(KeyScript, AnErrorLineStaysShortAndWhole)
{
    KeyLine out;
    std::string error;
    EXPECT_FALSE(parse_key_line(std::string(1000000, 'x'), 1, out, error));
    // The token is cut to ERROR_TEXT_MOST characters and the dots mark the cut, so a line of a
    // million characters does not become a message of that size.
    EXPECT_EQ(error, "line 1: unknown key '" + std::string(ERROR_TEXT_MOST, 'x') + "...'");
    // A NUL inside the token is shown, not an end of the message.
    EXPECT_FALSE(parse_key_line(std::string("ab\0cd", 5), 1, out, error));
    EXPECT_EQ(error, "line 1: unknown key 'ab\\x00cd'");
    // Exactly ERROR_TEXT_MOST characters are shown whole: the dots appear only when something was
    // left out.
    EXPECT_EQ(error_text(std::string(ERROR_TEXT_MOST, 'y')), std::string(ERROR_TEXT_MOST, 'y'));
    // The limit counts bytes of the input and not of the escaped result. The first letter is two
    // bytes and 't' the third, so three bytes become nine characters and the rest becomes dots.
    EXPECT_EQ(error_text("\u00e9t\u00e9\n", 3), "\\xc3\\xa9t...");
    // The last guard on a whole line: controls escaped, letters of any
    // language kept, escapes made before left alone.
    EXPECT_EQ(error_line_text("d\u00e9j\u00e0 \\x1b \x1b[2J\r\x7f"), "d\u00e9j\u00e0 \\x1b \\x1b[2J\\x0d\\x7f");
    EXPECT_EQ(error_line_text(std::string(5000, 'z')), std::string(ERROR_LINE_MOST, 'z') + "...");
}

TEST(KeyScript, ALineCannotHoldMoreThanTheKeyboardBuffer)
{
    std::string line;
    // Each "up" types two bytes, so half of CAPACITY in keys fills the buffer exactly. One more
    // single-byte key must then be refused.
    for (size_t i = 0; i < KeyboardBuffer::CAPACITY / 2; ++i) line += "up ";
    EXPECT_EQ(parse_ok(line).size(), KeyboardBuffer::CAPACITY);
    KeyLine out;
    std::string error;
    EXPECT_FALSE(parse_key_line(line + "x", 2, out, error));
    // rfind with position 0 can match only at the start, so this checks the beginning of the
    // message and leaves its remaining words free.
    EXPECT_EQ(error.rfind("line 2: too many keys", 0), 0u) << error;
}

// What a reader gives for the script at path: its lines, or false and the
// error.
bool read_all(const std::string& path, std::vector<KeyLine>& lines, std::string& error)
{
    KeyScriptReader reader;
    lines.clear();
    if (!reader.open(path, error)) return false;
    // WAITING matches none of the tests below, so the loop asks again at once. It finishes on a
    // pipe only when the writing end is closed, which split_both_ways does before it calls this.
    for (KeyLine keys;;) {
        const KeyScriptReader::Next n = reader.next(keys, error);
        if (n == KeyScriptReader::Next::END) return true;
        if (n == KeyScriptReader::Next::FAILED) return false;
        if (n == KeyScriptReader::Next::LINE) lines.push_back(keys);
    }
}

// The lines of a text as parse_key_script gives them, or false and its
// error; a failure when a reader of the text as a file or through a pipe
// gives otherwise.
bool split_both_ways(const std::string& text, std::vector<KeyLine>& lines, std::string& error)
{
    const bool parsed = parse_key_script(text, lines, error);
    const std::string file = rv::test::process_temp_dir() + "/key_script_test_split.keys";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a reader opens the file. Binary mode keeps "\r\n" as given.
    std::ofstream(file, std::ios::binary) << text;
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    // A Linux pipe holds 64 KiB by default, and the longest lines tested here are a little more.
    // Nobody reads while this thread writes, so the write below would block for good in a smaller
    // pipe.
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);  // the whole text, written before it is read
    EXPECT_EQ(write(fds[1], text.data(), text.size()), ssize_t(text.size()));
    // With the last writing end closed the reader sees the end of the text. Left open, read_all
    // would get WAITING over and over.
    close(fds[1]);
    // The path leads to the pipe through fds[0], so that descriptor has to stay open until the
    // loop is done.
    const std::string pipe_path = "/proc/self/fd/" + std::to_string(fds[0]);
    for (const std::string& path : {file, pipe_path}) {
        std::vector<KeyLine> read;
        std::string read_error;
        const bool ok = read_all(path, read, read_error);
        // The reader may refuse a file at open and a pipe only at the bad line; read_all turns
        // both into false, so the outcomes can be compared.
        EXPECT_EQ(ok, parsed) << path << ": " << error << " / " << read_error;
        if (ok && parsed) {
            EXPECT_EQ(read, lines) << path << " is split otherwise";
        } else if (!ok && !parsed) {
            // parse_key_script has no path to name. The reader puts "path: " in front, and the
            // rest of the message must be the same.
            EXPECT_EQ(read_error, path + ": " + error);
        }
    }
    close(fds[0]);
    std::filesystem::remove(file);
    return parsed;
}

TEST(KeyScript, ScriptsSplitIntoLines)
{
    struct Case {
        const char* text;
        std::vector<KeyLine> lines;
    };
    // A line end closes a line and does not begin another: "" has no lines, "\n" has one empty
    // line, and "a\n\n" has two. Text after the last line end still counts as a line. Empty lines
    // are kept, and "\r\n" ends a line as "\n" does.
    const Case cases[] = {
        {"", {}},
        {"\n", {{}}},
        {"enter\nup\nescape\n", {{13}, {0, 72}, {27}}},
        {"enter\nup\nescape", {{13}, {0, 72}, {27}}},
        {"\n\nf\n", {{}, {}, {'f'}}},
        {"left\r\nf\r\n", {{0, 75}, {'f'}}},
        {"a\n\n", {{'a'}, {}}},
        {"\xEF\xBB\xBFup\nf\n", {{0, 72}, {'f'}}},
        {"\xEF\xBB\xBF\n", {{}}},
        {"\xEF\xBB\xBF\u00e9\r\n", {{0x82}}},
    };
    for (const Case& c : cases) {
        std::vector<KeyLine> lines;
        std::string error;
        // ASSERT leaves the whole test at the first text refused, since its lines would not be
        // worth comparing.
        ASSERT_TRUE(split_both_ways(c.text, lines, error)) << error;
        EXPECT_EQ(lines, c.lines) << "'" << c.text << "'";
    }
    const std::pair<const char*, const char*> refused[] = {
        {"enter\nup\nfoo\n", "line 3: unknown key 'foo'"},
        // Only at the start is it a byte-order mark.
        {"up\n\xEF\xBB\xBF\n", "line 2: unknown key '\\xef\\xbb\\xbf'"},
        {"\n\xEF\xBB\xBFup\n", "line 2: unknown key '\\xef\\xbb\\xbfup'"},
    };
    for (auto [text, message] : refused) {
        std::vector<KeyLine> lines;
        std::string error;
        EXPECT_FALSE(split_both_ways(text, lines, error)) << text;
        EXPECT_EQ(error, message);
    }
}

// A line holds KEY_LINE_MOST_BYTES bytes of text, its line end and the mark
// not counted; one byte more is refused, by the text's parser and the reader.
TEST(KeyScript, ALineIsBoundedInBytes)
{
    // Blanks type no keys, so these lines reach the limit on bytes without touching the limit on
    // keys.
    const std::string most(KEY_LINE_MOST_BYTES, ' ');
    const std::string bom = "\xEF\xBB\xBF";
    std::vector<KeyLine> lines;
    std::string error;
    for (const std::string& text : {most, most + "\n", most + "\r\n", bom + most + "\r\n", "up\n" + most + "\r\n"})
        EXPECT_TRUE(split_both_ways(text, lines, error)) << text.size() << ": " << error;
    // One blank more than the limit; the line end adds nothing to the count. The messages below
    // spell the limit out as 65536, so a change of KEY_LINE_MOST_BYTES has to change them too.
    EXPECT_FALSE(split_both_ways(most + " \n", lines, error));
    EXPECT_EQ(error, "line 1: longer than 65536 bytes");
    EXPECT_FALSE(split_both_ways("up\n" + most + "  ", lines, error));
    EXPECT_EQ(error, "line 2: longer than 65536 bytes");
    EXPECT_FALSE(split_both_ways("up\n" + bom + most, lines, error)) << "a mark on line 2 counts";
    // A full keyboard buffer of the longest names still fits: a recording's
    // every line reads back.
    const KeyLine backspaces(KeyboardBuffer::CAPACITY, 8);
    // Each byte 8 is written as "backspace", nine letters and a separating space, which makes
    // about ten bytes of text for one byte of keys.
    EXPECT_TRUE(split_both_ways(format_key_line(backspaces), lines, error)) << error;
}

TEST(KeyScript, ReadingAFileNamesItInErrors)
{
    std::string dir = rv::test::process_temp_dir();
    std::string path = dir + "/key_script_test_script.txt";
    std::ofstream(path) << "enter\nleft\nbogus\n";
    std::vector<KeyLine> lines;
    std::string error;
    EXPECT_FALSE(read_key_script(path, lines, error));
    EXPECT_EQ(error, path + ": line 3: unknown key 'bogus'");
    // Opening the stream again truncates the file, so the bad third line is gone.
    std::ofstream(path) << "enter\nleft\n";
    ASSERT_TRUE(read_key_script(path, lines, error)) << error;
    EXPECT_EQ(lines, (std::vector<KeyLine>{{13}, {0, 75}}));
    std::filesystem::remove(path);
    EXPECT_FALSE(read_key_script(path, lines, error));
    EXPECT_EQ(error, path + ": No such file or directory");
    // A folder opens but cannot be read: refused at once.
    std::string folder = dir + "/key_script_test_folder";
    std::filesystem::create_directory(folder);
    KeyScriptReader reader;
    // On Linux, opening a folder for reading succeeds and only reading it fails, so open must find
    // this out itself and not leave it to next.
    EXPECT_FALSE(reader.open(folder, error));
    EXPECT_EQ(error, folder + ": Is a directory");
    std::filesystem::remove(folder);
}

// A file's every line is checked at open; a pipe's lines are read one at a
// time, none before it is asked for.
TEST(KeyScript, AReaderReadsAPipeLineByLineAndAFileWholeFirst)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string pipe_path = "/proc/self/fd/" + std::to_string(fds[0]);
    KeyScriptReader reader;
    std::string error;
    ASSERT_TRUE(reader.open(pipe_path, error)) << error;  // nothing written yet: no read
    KeyLine keys;
    // The writing end is still open, so an empty pipe means that more may come. This must be
    // neither END nor an empty line.
    EXPECT_EQ(reader.next(keys, error), KeyScriptReader::Next::WAITING) << "blocked, or read nothing as a line";
    ASSERT_EQ(write(fds[1], "left\n", 5), 5);
    ASSERT_EQ(reader.next(keys, error), KeyScriptReader::Next::LINE);
    EXPECT_EQ(keys, (KeyLine{0, 75}));
    ASSERT_EQ(write(fds[1], "foo\nf\n", 6), 6);
    close(fds[1]);
    EXPECT_EQ(reader.next(keys, error), KeyScriptReader::Next::FAILED);
    EXPECT_EQ(error, pipe_path + ": line 2: unknown key 'foo'");
    close(fds[0]);

    std::string path = rv::test::process_temp_dir() + "/key_script_test_whole.txt";
    std::ofstream(path) << "left\n\nfoo\n";
    KeyScriptReader file_reader;
    // The first two lines are good, yet open itself fails: no key of a file with an error further
    // down is ever handed out.
    EXPECT_FALSE(file_reader.open(path, error));
    EXPECT_EQ(error, path + ": line 3: unknown key 'foo'");
    std::ofstream(path) << "left\n\nf";
    KeyScriptReader good;
    ASSERT_TRUE(good.open(path, error)) << error;
    // The empty second line is returned as a LINE without keys, so it cannot be mistaken for the
    // end. The last line has no line end in the file.
    const std::vector<KeyLine> expected = {{0, 75}, {}, {'f'}};
    for (const KeyLine& line : expected) {
        ASSERT_EQ(good.next(keys, error), KeyScriptReader::Next::LINE) << error;
        EXPECT_EQ(keys, line);
    }
    EXPECT_EQ(good.next(keys, error), KeyScriptReader::Next::END);
    // Asking again after the end gives END again.
    EXPECT_EQ(good.next(keys, error), KeyScriptReader::Next::END);
    std::filesystem::remove(path);
}

TEST(KeyScript, FormattingNamesKeysWherePossible)
{
    // A 0 is taken together with the byte after it. If the pair has no name both are written as
    // numbers, so {0, 'Z'} is "#0 #90" and not "#0 Z". In {0, 0, 72} the first two make the pair,
    // which leaves 72 to stand alone as 'H' and not as part of "up". Byte 255 is written as a
    // number, though the parser also takes the no-break space for it.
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
        {{1, 127, 128, 255}, "#1 #127 \u00c7 #255"},
        {{'t', 0x82, 0x8A, 0xB0}, "t \u00e9 \u00e8 \u2591"},
        {{0, 0, 72}, "#0 #0 H"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(format_key_line(bytes), text);
}

TEST(KeyScript, FormattedLinesParseBackToTheSameBytes)
{
    std::vector<KeyLine> samples;
    // Covers each single byte and each pair that begins with 0. The longer sample adds a 0 at the
    // very end and two in a row, where pairing could go wrong.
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
    // The empty lines in the middle must survive, as each stands for a frame before which no key
    // was read.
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

// Each test gets a new folder of its own, so files_in counts only what the test and its recorder
// made. The folder goes in TearDown, which runs after a failed assertion too.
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
    EXPECT_EQ(files_in(dir), 0u) << "nothing made before the run starts";
    ASSERT_TRUE(r.start(error)) << error;
    // The recording grows under another name in the same folder, and path appears only when the
    // run has ended.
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
    // Each frame_shown closes one line: 'a' and 13 give "a enter", 0 and 72 give "up", and the
    // third frame gives an empty line. The 27 read after it is written by run_ended.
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
    ASSERT_TRUE(r.start(error)) << error;
    r.key_read(13);
    r.frame_shown();
    r.key_read('f');
    r.frame_shown();
    r.key_read('v');  // not finished: no frame shown after it yet
    std::string temp;
    // The temporary's name is the recorder's own affair. It is the only entry in the folder, so
    // the loop finds it.
    for (auto& e : std::filesystem::directory_iterator(dir)) temp = e.path().string();
    // Read while the recorder is still alive, so finished lines cannot be waiting in a buffer. The
    // 'v' is missing because no frame has closed its line.
    EXPECT_EQ(read_text(temp), "enter\nf\n");
}

TEST_F(KeyRecorderTest, ARecorderThatNeverEndsLeavesNothing)
{
    {
        KeyRecorder r(path);
        std::string error;
        ASSERT_TRUE(r.open(error));
        ASSERT_TRUE(r.start(error));
        r.key_read(13);
        EXPECT_EQ(files_in(dir), 1u);
    }
    // The recorder went out of scope without run_ended, and its destructor removed the temporary.
    EXPECT_EQ(files_in(dir), 0u);
}

// One short session written to target; the recorder's error when it fails.
std::string record_session(const std::string& target, bool& written)
{
    KeyRecorder r(target);
    std::string error;
    written = false;
    // When either step fails, written stays false and the caller gets the message.
    if (!r.open(error) || !r.start(error)) return error;
    r.key_read(13);
    r.frame_shown();
    // No frame follows this key, so run_ended has to write the second line. Byte 0x82 comes out as
    // the letter é in UTF-8.
    r.key_read(0x82);
    r.run_ended();
    written = r.written();
    return r.error();
}

TEST_F(KeyRecorderTest, ALinkIsFollowedAndWhatItLeadsToReplaced)
{
    std::string real = dir + "/real.keys", link = dir + "/link.keys";
    std::ofstream(real) << "old\n";
    // A mode that a newly made file would not usually get, so that the check below can tell a kept
    // mode from a default one.
    chmod(real.c_str(), 0600);
    // The link holds a relative name, which counts from the link's own folder and not from the
    // working directory.
    std::filesystem::create_symlink("real.keys", link);
    bool written = false;
    EXPECT_EQ(record_session(link, written), "");
    ASSERT_TRUE(written);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(read_text(real), "enter\n\u00e9\n");
    struct stat st {};
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the replaced file keeps its mode";
    // The link and the real file, with no temporary left beside them.
    EXPECT_EQ(files_in(dir), 2u);
    // A link to a file not yet there: made through the link.
    std::filesystem::remove(real);
    EXPECT_EQ(record_session(link, written), "");
    ASSERT_TRUE(written);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(read_text(real), "enter\n\u00e9\n");
}

TEST_F(KeyRecorderTest, SpecialFilesAreWrittenWhereTheyAre)
{
    bool written = false;
    EXPECT_EQ(record_session("/dev/null", written), "");
    EXPECT_TRUE(written);
    struct stat st {};
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/null was replaced";

    std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO only for writing waits for a reader. O_RDWR gives it one without waiting, and
    // O_NONBLOCK keeps the read below from hanging if nothing was written.
    int reader = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);  // a reader, so that opening does not wait
    ASSERT_GE(reader, 0);
    EXPECT_EQ(record_session(fifo, written), "");
    EXPECT_TRUE(written);
    char got[64] = {};
    ssize_t n = read(reader, got, sizeof got - 1);
    close(reader);
    // read returns -1 on failure, which must not become a huge length.
    EXPECT_EQ(std::string(got, n > 0 ? size_t(n) : 0), "enter\n\u00e9\n");
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(files_in(dir), 1u);
}

TEST_F(KeyRecorderTest, WhatCannotTakeTheRecordingIsRefusedAtOpen)
{
    std::string plain = dir + "/plain";
    std::ofstream(plain) << "x";
    const std::pair<std::string, std::string> cases[] = {
        {dir, dir + ": Is a directory"},
        {dir + "/missing/session.keys", dir + "/missing/session.keys: No such file or directory"},
        {plain + "/session.keys", plain + "/session.keys: Not a directory"},
    };
    for (const auto& [target, message] : cases) {
        KeyRecorder r(target);
        std::string error;
        EXPECT_FALSE(r.open(error)) << target;
        EXPECT_EQ(error, message);
        // Ending a run that was never opened must do nothing: no file is made and written stays
        // false.
        r.run_ended();
        EXPECT_FALSE(r.written());
    }
    EXPECT_EQ(files_in(dir), 1u);
    if (geteuid() != 0) {  // root may write anything
        // The folder can still be written, so a new file could be renamed over this one. The
        // refusal has to come from the mode of the file itself.
        chmod(plain.c_str(), 0400);
        KeyRecorder r(plain);
        std::string error;
        EXPECT_FALSE(r.open(error));
        EXPECT_EQ(error, plain + ": Permission denied");
        EXPECT_EQ(read_text(plain), "x");
    }
}

}  // namespace
}  // namespace rv
