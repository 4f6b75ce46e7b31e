// The emulated PC: text screen, keyboard buffer, video modes, display copy,
// heap, clock, stop requests, default palette, code page 437.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/pc.h"
#include "support/scripted_frontend.h"

namespace rv {
namespace {

using test::ScriptedFrontend;

// Writes down, in order, what the observer and the front end were told.
struct EventLog : KeyObserver {
    std::vector<std::string> events;
    // Called for each byte taken from the buffer, not for each key, so an extended key leaves two
    // entries.
    void key_read(uint8_t b) override { events.push_back("key " + std::to_string(b)); }
    void frame_shown() override { events.push_back("observer frame"); }
    void run_ended() override { events.push_back("ended"); }
};

class PcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The console, keyboard and display functions take no Pc and work on the attached one, so
        // both pointers are set before it is attached.
        pc.frontend = &frontend;
        pc.observer = &log;
        // The stop request is not part of the Pc, so a new fixture object does not clear it. One
        // left over from another test would end this one at its first key test.
        clear_stop_request();
        pc_attach(&pc);
    }
    void TearDown() override
    {
        // Detached while the Pc still exists, since the fixture destroys it right after this.
        pc_attach(nullptr);
        clear_stop_request();
    }

    std::string row(int r) const { return ScriptedFrontend::row_text(pc.text, r); }
    static std::string blanks(int n = TEXT_COLUMNS) { return std::string(size_t(n), ' '); }

    Pc pc;
    ScriptedFrontend frontend;
    EventLog log;
};

// --- text screen ----------------------------------------------------------

TEST_F(PcTest, ClearFillsBlanksAndHomesTheCursor)
{
    con_write("something");
    con_line_end();
    con_clear();
    for (int r = 0; r < TEXT_ROWS; ++r) EXPECT_EQ(row(r), blanks()) << "row " << r;
    EXPECT_EQ(pc.text.cursor_row, 0);
    EXPECT_EQ(pc.text.cursor_column, 0);
}

TEST_F(PcTest, WriteLeavesTheCursorAfterTheTextAndLineEndGoesToTheNextRowStart)
{
    con_write("abc");
    EXPECT_EQ(pc.text.cursor_row, 0);
    EXPECT_EQ(pc.text.cursor_column, 3);
    con_write("\x82");  // bytes go in as they are
    EXPECT_EQ(pc.text.cells[0][3], 0x82);
    con_line_end();
    EXPECT_EQ(pc.text.cursor_row, 1);
    EXPECT_EQ(pc.text.cursor_column, 0);
    EXPECT_EQ(row(0), "abc\x82" + blanks(76));
}

TEST_F(PcTest, AnEightyCharacterLineFillsTheRowAndItsLineEndLeavesTheNextRowEmpty)
{
    std::string line(80, 'x');
    line[0] = 'B';
    line[79] = '9';
    con_write(line);
    EXPECT_EQ(pc.text.cursor_row, 1);  // wrapped at once
    EXPECT_EQ(pc.text.cursor_column, 0);
    // The wrap has already moved the cursor to row 1, so this line end leaves that row empty and
    // goes on to row 2.
    con_line_end();
    EXPECT_EQ(pc.text.cursor_row, 2);
    EXPECT_EQ(pc.text.cursor_column, 0);
    EXPECT_EQ(row(0), line);
    EXPECT_EQ(row(1), blanks());
}

TEST_F(PcTest, TextLongerThanARowContinuesAtTheNextRowStart)
{
    // 79 + 3 = 82 characters: the b fills the last place of row 0, and c and d go to row 1.
    con_write(std::string(79, 'a') + "bcd");
    EXPECT_EQ(row(0), std::string(79, 'a') + "b");
    EXPECT_EQ(row(1), "cd" + blanks(78));
    EXPECT_EQ(pc.text.cursor_row, 1);
    EXPECT_EQ(pc.text.cursor_column, 2);
}

TEST_F(PcTest, LineEndOnTheLastRowScrollsUp)
{
    // The 25th line end comes on the last row and is the only one that scrolls. L0 is lost, L1
    // moves to the top and L24 ends up on row 23.
    for (int i = 0; i < TEXT_ROWS; ++i) {
        con_write(std::string("L").append(std::to_string(i)));
        con_line_end();
    }
    // The blank after the number tells L1 from L10.
    EXPECT_EQ(row(0).substr(0, 3), "L1 ");
    EXPECT_EQ(row(23).substr(0, 4), "L24 ");
    EXPECT_EQ(row(24), blanks());
    EXPECT_EQ(pc.text.cursor_row, 24);
    EXPECT_EQ(pc.text.cursor_column, 0);
}

TEST_F(PcTest, WrappingOffTheLastRowScrollsUp)
{
    // 24 line ends go from row 0 to row 24 without scrolling. The text written there is then
    // cleared, so the second half starts from a blank screen with the cursor at home.
    for (int i = 0; i < TEXT_ROWS - 1; ++i) con_line_end();
    con_write("top?");
    con_clear();
    for (int i = 0; i < TEXT_ROWS - 1; ++i) con_line_end();
    // The 80th z wraps off row 24 and scrolls at once, which moves the full row to 23 and leaves
    // row 24 for the exclamation mark.
    con_write(std::string(80, 'z') + "!");
    EXPECT_EQ(row(23), std::string(80, 'z'));
    EXPECT_EQ(row(24), std::string("!").append(blanks(79)));
    EXPECT_EQ(pc.text.cursor_row, 24);
    EXPECT_EQ(pc.text.cursor_column, 1);
}

TEST_F(PcTest, TextChangesAreReportedInTextModeOnly)
{
    con_write("a");
    con_line_end();
    con_clear();
    // One report for each call: the write, the line end and the clear. The count stays at 3 after
    // the switch to graphics, so neither the mode set nor a write in that mode adds to it.
    EXPECT_EQ(frontend.text_changed_calls, 3);
    set_video_mode(VIDEO_MODE_GRAPHICS);
    con_write("b");
    EXPECT_EQ(frontend.text_changed_calls, 3);
}

TEST_F(PcTest, TextScreenAsUtf8DropsTrailingBlanksAndEmptyLastRows)
{
    con_write("caf\x82   ");
    con_line_end();
    con_line_end();
    con_write("  x");
    con_line_end();
    con_line_end();
    // The empty row between the two texts stays as a line of its own, and so do the blanks before
    // the x. Only blanks at the end of a row and empty rows after the last text are dropped.
    EXPECT_EQ(text_screen_to_utf8(pc.text), "caf\xC3\xA9\n\n  x\n");
    con_clear();
    EXPECT_EQ(text_screen_to_utf8(pc.text), "");
}

// --- keyboard ---------------------------------------------------------------

TEST_F(PcTest, KeyAvailableRemovesNothing)
{
    pc.keyboard.push('f');
    EXPECT_TRUE(key_available());
    EXPECT_TRUE(key_available());
    EXPECT_EQ(pc.keyboard.count, 1u);
    EXPECT_EQ(key_read(), 'f');
    EXPECT_FALSE(key_available());
    // As many polls as calls that test for a key. Reading a byte that is already in the buffer
    // neither polls nor waits.
    EXPECT_EQ(frontend.poll_input_calls, 3);
    EXPECT_EQ(frontend.wait_input_calls, 0);
}

TEST_F(PcTest, AnExtendedKeyIsZeroThenItsScanCodeAndBothHalvesCountAsAvailable)
{
    ASSERT_TRUE(pc.keyboard.push_key(0, 72));
    EXPECT_EQ(key_read(), 0);
    EXPECT_TRUE(key_available());  // the second half is waiting
    EXPECT_EQ(key_read(), 72);
    EXPECT_FALSE(key_available());
    EXPECT_EQ(log.events, (std::vector<std::string>{"key 0", "key 72"}));
}

TEST_F(PcTest, KeysComeOutInTheOrderTypedAcrossTheBufferEnd)
{
    // Move the ring's start near its end so that the next keys wrap round.
    for (size_t i = 0; i < KeyboardBuffer::CAPACITY - 1; ++i) pc.keyboard.push('.');
    // After these pops the buffer is empty and its start is at the last place, so a goes there and
    // b and c continue at the beginning of the array.
    for (size_t i = 0; i < KeyboardBuffer::CAPACITY - 1; ++i) pc.keyboard.pop();
    for (uint8_t b : {'a', 'b', 'c'}) pc.keyboard.push(b);
    std::string read;
    while (key_available()) read += char(key_read());
    EXPECT_EQ(read, "abc");
}

TEST_F(PcTest, AFullBufferDropsKeysAndNeverHalfAnExtendedKey)
{
    for (size_t i = 0; i < KeyboardBuffer::CAPACITY - 1; ++i) ASSERT_TRUE(pc.keyboard.push('k'));
    EXPECT_FALSE(pc.keyboard.push_key(0, 80));  // one place left: not enough
    EXPECT_EQ(pc.keyboard.count, KeyboardBuffer::CAPACITY - 1);
    EXPECT_TRUE(pc.keyboard.push('l'));
    EXPECT_FALSE(pc.keyboard.push('m'));
    // The refused pair must not have used the last free place, or the single key after it would
    // not have fitted.
    EXPECT_EQ(pc.keyboard.count, KeyboardBuffer::CAPACITY);
}

TEST_F(PcTest, KeyReadOnAnEmptyBufferWaitsForTheFrontEnd)
{
    // One wait brings in both bytes of the line, so the second read finds its byte in the buffer
    // and the wait count stays at 1.
    frontend.add_line({'q', 'r'});
    EXPECT_EQ(key_read(), 'q');
    EXPECT_EQ(frontend.wait_input_calls, 1);
    EXPECT_EQ(key_read(), 'r');
    EXPECT_EQ(frontend.wait_input_calls, 1);
}

TEST_F(PcTest, WaitKeyAvailableWaitsAndLeavesTheKeyInTheBuffer)
{
    wait_key_available();  // the scripted front end types Enter for an empty first line
    EXPECT_EQ(frontend.wait_input_calls, 1);
    ASSERT_EQ(pc.keyboard.count, 1u);
    EXPECT_EQ(pc.keyboard.bytes[pc.keyboard.head], 13);
    // The observer hears of a key only when it is read. Waiting leaves the key in the buffer and
    // reports nothing.
    EXPECT_TRUE(log.events.empty());
    wait_key_available();  // already there: no wait
    EXPECT_EQ(frontend.wait_input_calls, 1);
}

// --- video modes and the display ------------------------------------------

TEST_F(PcTest, EveryModeSetClearsTheScreen)
{
    con_write("help");
    pc.display.fill(7);
    set_video_mode(VIDEO_MODE_GRAPHICS);
    EXPECT_EQ(pc.video_mode, VIDEO_MODE_GRAPHICS);
    // A fatal check, so a screen that was not cleared gives one message and not one for each byte.
    for (uint8_t b : pc.display) ASSERT_EQ(b, 0);
    pc.display.fill(9);
    set_video_mode(VIDEO_MODE_TEXT);
    for (uint8_t b : pc.display) ASSERT_EQ(b, 0);
    EXPECT_EQ(row(0), blanks());
    EXPECT_EQ(pc.text.cursor_row, 0);
    EXPECT_EQ(pc.text.cursor_column, 0);
    EXPECT_EQ(frontend.modes, (std::vector<uint8_t>{VIDEO_MODE_GRAPHICS, VIDEO_MODE_TEXT}));
}

TEST_F(PcTest, DisplayCopyCopiesAllBytesThenTellsTheObserverAndTheFrontEnd)
{
    std::vector<uint8_t> picture(SCREEN_BYTES);
    // The added row number makes a copy that is off by a whole row visible too: bytes 320 apart
    // differ by 320 * 7 + 1 = 2241, which is 193 modulo 256.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t(i * 7 + i / 320);
    // Writes into the observer's log, so that the order of the two notices can be checked.
    frontend.on_frame = [this](const Pc&) { log.events.push_back("frontend frame"); };
    set_video_mode(VIDEO_MODE_GRAPHICS);
    display_copy(picture.data());
    EXPECT_EQ(std::memcmp(pc.display.data(), picture.data(), SCREEN_BYTES), 0);
    ASSERT_EQ(frontend.frames.size(), 1u);
    EXPECT_EQ(std::memcmp(frontend.frames[0].data(), picture.data(), SCREEN_BYTES), 0);
    EXPECT_EQ(log.events, (std::vector<std::string>{"observer frame", "frontend frame"}));
}

// --- heap and clock ----------------------------------------------------------

TEST_F(PcTest, HeapGivesBlocksUpToItsLimitAndTakesThemBack)
{
    pc.heap_limit = 1000;
    void* a = heap_alloc(600);
    ASSERT_NE(a, nullptr);
    // 600 + 401 is one over the limit and is refused, while the 400 below reaches 1000 exactly and
    // is granted. The refused request must not count as used, or the second block would fail as
    // well.
    EXPECT_EQ(heap_alloc(401), nullptr);
    void* b = heap_alloc(400);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pc.heap_used, 1000u);
    EXPECT_EQ(heap_alloc(1), nullptr);
    // The caller passes the size again, and the amount in use goes down by it, so it has to be the
    // size that was allocated.
    heap_free(a, 600);
    EXPECT_EQ(pc.heap_used, 400u);
    void* c = heap_alloc(600);
    EXPECT_NE(c, nullptr);
    heap_free(b, 400);
    heap_free(c, 600);
    EXPECT_EQ(pc.heap_used, 0u);
}

TEST_F(PcTest, TimeComesFromTheFrontEnd)
{
    frontend.time = {23, 59, 59, 99};
    TimeOfDay t = get_time();
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.minute, 59);
    EXPECT_EQ(t.second, 59);
    EXPECT_EQ(t.hundredths, 99);
    EXPECT_EQ(frontend.time_calls, 1);
}

// --- stop requests -----------------------------------------------------------

int exit_code_of(void (*operation)())
{
    try {
        operation();
    } catch (const ProgramExit& e) {
        return e.code;
    }
    // Stands for an operation that returned normally. The stop code used below is 42, so the two
    // cannot be confused.
    return -1;
}

TEST_F(PcTest, AStopRequestEndsTheRunAtTheNextKeyTestKeyWaitOrFrame)
{
    // Static, because the lambdas in the table have to convert to plain function pointers and so
    // cannot capture a local variable.
    static std::vector<uint8_t> picture(SCREEN_BYTES);
    struct Case {
        const char* name;
        void (*operation)();
    };
    const Case cases[] = {
        {"key_available", [] { (void)key_available(); }},
        {"key_read", [] { (void)key_read(); }},
        {"wait_key_available", [] { wait_key_available(); }},
        {"display_copy", [] { display_copy(picture.data()); }},
    };
    for (const Case& c : cases) {
        // A key is ready each time. It shows that the stop request comes before a waiting key, and
        // it lets the second run of each operation return without having to wait for one.
        pc.keyboard.push('x');
        request_stop(42);
        EXPECT_EQ(exit_code_of(c.operation), 42) << c.name;
        clear_stop_request();
        EXPECT_NE(exit_code_of(c.operation), 42) << c.name;
    }
    EXPECT_EQ(frontend.frame_shown_calls, 1);  // only the copy made after the stop was cleared
}

// --- default palette ---------------------------------------------------------

TEST(DefaultPalette, EntriesAsTheDisplayBiosLoadsThem)
{
    struct Entry {
        int index;
        uint8_t r, g, b;
    };
    // Levels have six bits, 0 to 63. From entry 32 on there are nine runs of 24 hues, each
    // starting at blue: three at full brightness that grow paler (32, 56, 80), then the same with
    // 28 (104, 128, 152) and with 16 (176, 200, 224). Entry 6 is brown, with half the green of a
    // dark yellow.
    const Entry cases[] = {
        {0, 0, 0, 0},       {1, 0, 0, 42},      {2, 0, 42, 0},      {3, 0, 42, 42},
        {4, 42, 0, 0},      {5, 42, 0, 42},     {6, 42, 21, 0},     {7, 42, 42, 42},
        {8, 21, 21, 21},    {9, 21, 21, 63},    {14, 63, 63, 21},   {15, 63, 63, 63},
        {16, 0, 0, 0},      {17, 5, 5, 5},      {23, 24, 24, 24},   {31, 63, 63, 63},
        {32, 0, 0, 63},     {36, 63, 0, 63},    {40, 63, 0, 0},     {44, 63, 63, 0},
        {48, 0, 63, 0},     {52, 0, 63, 63},    {55, 0, 16, 63},    {56, 31, 31, 63},
        {80, 45, 45, 63},   {104, 0, 0, 28},    {128, 14, 14, 28},  {152, 20, 20, 28},
        {176, 0, 0, 16},    {200, 8, 8, 16},    {224, 11, 11, 16},  {247, 11, 12, 16},
        {244, 11, 16, 16},  {248, 0, 0, 0},     {251, 0, 0, 0},     {255, 0, 0, 0},
    };
    for (const Entry& e : cases) {
        EXPECT_EQ(DEFAULT_PALETTE_DAC[e.index][0], e.r) << "entry " << e.index;
        EXPECT_EQ(DEFAULT_PALETTE_DAC[e.index][1], e.g) << "entry " << e.index;
        EXPECT_EQ(DEFAULT_PALETTE_DAC[e.index][2], e.b) << "entry " << e.index;
    }
    for (int i = 248; i < 256; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(DEFAULT_PALETTE_DAC[i][c], 0) << i;
    // A larger level would no longer fit in a byte once it is shifted left by two.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) ASSERT_LE(DEFAULT_PALETTE_DAC[i][c], 63) << i;
}

TEST(DefaultPalette, GreysRiseStrictly)
{
    for (int i = 16; i < 32; ++i) {
        EXPECT_EQ(DEFAULT_PALETTE_DAC[i][0], DEFAULT_PALETTE_DAC[i][1]) << i;
        EXPECT_EQ(DEFAULT_PALETTE_DAC[i][0], DEFAULT_PALETTE_DAC[i][2]) << i;
        // The ramp starts at entry 16 with black. The entry before it is white and belongs to the
        // first sixteen, so it is left out of the comparison.
        if (i > 16) {
            EXPECT_GT(DEFAULT_PALETTE_DAC[i][0], DEFAULT_PALETTE_DAC[i - 1][0]) << i;
        }
    }
}

TEST(DefaultPalette, WidensSixBitLevelsByRepeatingTheTopBits)
{
    uint8_t rgb[256][3];
    default_palette_rgb(rgb);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) {
            int v = DEFAULT_PALETTE_DAC[i][c];
            // Repeating the top bits reaches the full range, which a plain shift would not: 63
            // gives 252 + 3 = 255, and 42 gives 168 + 2 = 170.
            ASSERT_EQ(rgb[i][c], (v << 2) | (v >> 4)) << i;
        }
    EXPECT_EQ(rgb[15][0], 255);  // 63
    EXPECT_EQ(rgb[1][2], 170);   // 42
    EXPECT_EQ(rgb[6][1], 85);    // 21
    EXPECT_EQ(rgb[0][0], 0);
}

// --- code page 437 -------------------------------------------------------------

TEST(Cp437, GlyphsOfTheTextScreen)
{
    // Bytes below 0x20 and 0x7F count as the pictures the screen shows, not as control codes: 0x1B
    // is a left arrow and 0x0D a note.
    const std::pair<uint8_t, char32_t> cases[] = {
        {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x03, U'\u2665'}, {0x07, U'\u2022'},
        {0x0D, U'\u266A'}, {0x10, U'\u25BA'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'},
        {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'},
        {0x82, U'\u00E9'}, {0x85, U'\u00E0'}, {0x88, U'\u00EA'}, {0x8A, U'\u00E8'},
        {0xB3, U'\u2502'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'},
    };
    for (auto [byte, expected] : cases)
        EXPECT_EQ(cp437_to_unicode(byte), expected) << "byte " << int(byte);
}

TEST(Cp437, PrintableRangeAgreesWithTheSystemConverter)
{
    iconv_t cd = iconv_open("UTF-8", "IBM437");
    if (cd == iconv_t(-1)) GTEST_SKIP() << "no IBM437 converter on this system";
    // Starts at 0x20 because the table has picture glyphs below it, where the system converter
    // deals in control codes.
    for (int b = 0x20; b < 0x100; ++b) {
        if (b == 0x7F) continue;  // the system takes it as a control code
        char in[1] = {char(b)};
        char out[8] = {};
        char* ip = in;
        char* op = out;
        size_t il = 1, ol = sizeof out;
        ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), size_t(-1)) << b;
        std::string mine;
        append_utf8(mine, cp437_to_unicode(uint8_t(b)));
        // iconv moves the output pointer past what it wrote, so its distance from the start of the
        // buffer is the length of the encoded character.
        EXPECT_EQ(mine, std::string(out, size_t(op - out))) << "byte " << b;
    }
    iconv_close(cd);
}

TEST(Cp437, Utf8EncodingOfEveryLength)
{
    // The three bytes become one, two and three bytes in UTF-8: a letter, an accented e and the
    // face at 0x01.
    EXPECT_EQ(cp437_to_utf8(reinterpret_cast<const uint8_t*>("A\x82\x01"), 3),
              "A\xC3\xA9\xE2\x98\xBA");
    std::string four;
    // The code page characters tested here need three bytes at most, so the four-byte form is
    // tested on the encoder directly.
    append_utf8(four, U'\U0001F600');
    EXPECT_EQ(four, "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace rv
