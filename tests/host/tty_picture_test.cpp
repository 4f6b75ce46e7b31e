// Half-block pictures and text rows for the terminal: scaling, colours, and
// the output read back by a small terminal model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/pc.h"
#include "host/tty/tty_picture.h"

namespace rv {

void PrintTo(const PictureLayout& l, std::ostream* os)
{
    *os << (l.fits ? "" : "(too small) ") << l.columns << " x " << l.rows << " at " << l.column << "," << l.row;
}

namespace {

// --- scaling ---------------------------------------------------------------

TEST(TtyLayout, ChosenSizes)
{
    struct Case {
        int columns, rows;
        PictureLayout expected;
    };
    const Case cases[] = {
        {80, 24, {true, 8, 0, 64, 24}},      // rows limit: 64 columns x 48 half rows is 4:3
        {80, 25, {true, 6, 0, 67, 25}},      // 66.7 columns rounded
        {40, 15, {true, 0, 0, 40, 15}},      // the smallest picture, exactly 4:3
        {200, 15, {true, 80, 0, 40, 15}},
        {64, 100, {true, 0, 38, 64, 24}},    // columns limit, centred vertically
        {41, 16, {true, 0, 0, 41, 15}},      // 15.4 rows rounded down
        {44, 30, {true, 0, 6, 44, 17}},      // 16.5 rows rounded up
        {1000, 500, {true, 340, 190, 320, 120}},  // no larger than the screen
        {39, 50, {}},
        {100, 14, {}},
        {0, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(picture_layout(c.columns, c.rows), c.expected) << c.columns << " x " << c.rows;
}

TEST(TtyLayout, EverySizeFitsCentredAtFourToThree)
{
    for (int w = MIN_PICTURE_COLUMNS; w <= 400; w += 3) {
        for (int h = MIN_PICTURE_ROWS; h <= 150; h += 2) {
            PictureLayout l = picture_layout(w, h);
            ASSERT_TRUE(l.fits) << w << " x " << h;
            EXPECT_GE(l.column, 0);
            EXPECT_GE(l.row, 0);
            EXPECT_LE(l.column + l.columns, w);
            EXPECT_LE(l.row + l.rows, h);
            EXPECT_LE(std::abs(2 * l.column + l.columns - w), 1) << w << " x " << h;
            EXPECT_LE(std::abs(2 * l.row + l.rows - h), 1) << w << " x " << h;
            // Within half a cell of 4:3, and one side as large as allowed.
            double exact_columns = l.rows * 8.0 / 3.0, exact_rows = l.columns * 3.0 / 8.0;
            EXPECT_TRUE(std::abs(l.columns - exact_columns) <= 0.5 || std::abs(l.rows - exact_rows) <= 0.5)
                << w << " x " << h << " gives " << l.columns << " x " << l.rows;
            bool full = l.columns == std::min(w, MAX_PICTURE_COLUMNS) || l.rows == std::min(h, MAX_PICTURE_ROWS);
            EXPECT_TRUE(full) << w << " x " << h;
        }
    }
}

TEST(TtyLayout, SamplingCoversThePictureInOrder)
{
    for (int columns : {40, 64, 67, 320}) {
        EXPECT_EQ(sample_column(0, columns), 320 / columns / 2);
        EXPECT_LE(sample_column(columns - 1, columns), 319);
        EXPECT_GE(sample_column(columns - 1, columns), 319 - 320 / columns);
        for (int c = 1; c < columns; ++c) EXPECT_LT(sample_column(c - 1, columns), sample_column(c, columns));
    }
    for (int rows : {15, 24, 25, 100, 120}) {
        EXPECT_LE(sample_row(2 * rows - 1, rows), 199);
        EXPECT_GE(sample_row(2 * rows - 1, rows), 199 - 200 / (2 * rows));
        for (int h = 1; h < 2 * rows; ++h) EXPECT_LE(sample_row(h - 1, rows), sample_row(h, rows));
    }
    // At 1:1 every pixel column is shown once.
    for (int c = 0; c < 320; ++c) EXPECT_EQ(sample_column(c, 320), c);
    EXPECT_EQ(sample_row(0, 100), 0);
    EXPECT_EQ(sample_row(199, 100), 199);
}

// --- colours ---------------------------------------------------------------

TEST(TtyColours, DepthFromColorterm)
{
    EXPECT_EQ(colour_depth_from_env("truecolor"), ColourDepth::TRUECOLOUR);
    EXPECT_EQ(colour_depth_from_env("24bit"), ColourDepth::TRUECOLOUR);
    EXPECT_EQ(colour_depth_from_env(nullptr), ColourDepth::XTERM_256);
    EXPECT_EQ(colour_depth_from_env(""), ColourDepth::XTERM_256);
    EXPECT_EQ(colour_depth_from_env("yes"), ColourDepth::XTERM_256);
}

TEST(TtyColours, XtermPaletteValues)
{
    struct Case {
        uint8_t index, r, g, b;
    };
    const Case cases[] = {
        {16, 0, 0, 0}, {21, 0, 0, 255}, {196, 255, 0, 0}, {231, 255, 255, 255},
        {67, 95, 135, 175}, {232, 8, 8, 8}, {255, 238, 238, 238},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xterm_colour_rgb(c.index, 0), c.r) << int(c.index);
        EXPECT_EQ(xterm_colour_rgb(c.index, 1), c.g) << int(c.index);
        EXPECT_EQ(xterm_colour_rgb(c.index, 2), c.b) << int(c.index);
    }
}

TEST(TtyColours, NearestXtermColour)
{
    struct Case {
        uint8_t r, g, b, index;
    };
    const Case cases[] = {
        {0, 0, 0, 16},         // exact corner of the cube
        {255, 255, 255, 231},
        {255, 0, 0, 196},
        {170, 0, 0, 124},      // 170 is nearest the cube's 175
        {0, 0, 170, 19},
        {85, 85, 85, 240},     // grey ramp 88 beats the cube's 95
        {170, 170, 170, 248},  // grey ramp 168
        {93, 93, 93, 59},      // the cube's 95 grey beats the ramp's 88 and 98
        {97, 97, 97, 241},     // ... the ramp's 98 beats it
        {255, 85, 255, 207},   // (255, 95, 255)
    };
    for (const Case& c : cases)
        EXPECT_EQ(nearest_xterm_colour(c.r, c.g, c.b), c.index) << int(c.r) << "," << int(c.g) << "," << int(c.b);
}

TEST(TtyColours, PaletteCodesForTheDefaultPalette)
{
    PaletteCodes rgb = palette_codes(ColourDepth::TRUECOLOUR);
    EXPECT_EQ(rgb.foreground[0], "38;2;0;0;0");
    EXPECT_EQ(rgb.background[1], "48;2;0;0;170");  // 42 widened: 168 + 2
    EXPECT_EQ(rgb.foreground[15], "38;2;255;255;255");
    EXPECT_EQ(rgb.background[6], "48;2;170;85;0");
    PaletteCodes xterm = palette_codes(ColourDepth::XTERM_256);
    EXPECT_EQ(xterm.foreground[0], "38;5;16");
    EXPECT_EQ(xterm.background[1], "48;5;19");
    EXPECT_EQ(xterm.foreground[15], "38;5;231");
    EXPECT_EQ(xterm.foreground[8], "38;5;240");
    EXPECT_EQ(xterm.background[40], "48;5;196");  // 63, 0, 0
}

// --- output read back ------------------------------------------------------

// Just enough of a terminal for what the encoders write: cursor moves, SGR
// colours of both kinds, printing without wrap.
struct Cell {
    std::u32string glyph = U" ";
    std::string fg = "default", bg = "default";
};

struct TerminalModel {
    int columns, rows;
    std::vector<Cell> cells;
    int row = 0, column = 0;
    std::string fg = "default", bg = "default";
    bool cursor_shown = true;
    int glyphs_written = 0;

    TerminalModel(int c, int r) : columns(c), rows(r), cells(size_t(c * r)) {}
    Cell& at(int r, int c) { return cells[size_t(r * columns + c)]; }

    void sgr(const std::string& params)
    {
        std::vector<std::string> p;
        size_t start = 0;
        for (;;) {
            size_t semi = params.find(';', start);
            p.push_back(params.substr(start, semi - start));
            if (semi == std::string::npos) break;
            start = semi + 1;
        }
        for (size_t i = 0; i < p.size(); ++i) {
            if (p[i] == "0" || p[i].empty()) {
                fg = bg = "default";
            } else if ((p[i] == "38" || p[i] == "48") && i + 1 < p.size()) {
                std::string& target = p[i] == "38" ? fg : bg;
                size_t n = p[i + 1] == "2" ? 3 : 1;
                ASSERT_LT(i + 1 + n, p.size() + 0) << params;
                std::string colour = p[i + 1];
                for (size_t k = 1; k <= n; ++k) colour += ":" + p[i + 1 + k];
                target = colour;
                i += 1 + n;
            } else {
                FAIL() << "unexpected SGR " << params;
            }
        }
    }

    void feed(const std::string& out)
    {
        size_t i = 0;
        while (i < out.size()) {
            unsigned char b = out[i];
            if (b == 0x1B) {
                ASSERT_LT(i + 1, out.size());
                ASSERT_EQ(out[i + 1], '[');
                size_t j = i + 2;
                while (j < out.size() && !(out[j] >= 0x40 && out[j] <= 0x7E)) ++j;
                ASSERT_LT(j, out.size());
                std::string params = out.substr(i + 2, j - i - 2);
                char final = out[j];
                if (final == 'H') {
                    int r = 1, c = 1;
                    std::sscanf(params.c_str(), "%d;%d", &r, &c);
                    row = r - 1, column = c - 1;
                } else if (final == 'm') {
                    sgr(params);
                } else if (params == "?25" && (final == 'h' || final == 'l')) {
                    cursor_shown = final == 'h';
                } else if (final == 'J' && params == "2") {
                    for (Cell& cell : cells) cell = Cell{U" ", fg, bg};
                } else {
                    FAIL() << "unexpected sequence " << params << final;
                }
                i = j + 1;
                continue;
            }
            ASSERT_GE(b, 0x20) << "control byte in the output";
            size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
            for (size_t k = 1; k < len; ++k) c = (c << 6) | (out[i + k] & 0x3F);
            i += len;
            ASSERT_LT(row, rows);
            ASSERT_LT(column, columns) << "written past the right edge";
            at(row, column) = Cell{std::u32string(1, c), fg, bg};
            ++column;
            ++glyphs_written;
        }
    }
};

// What cell (x, y) of a picture must look like, in the model's terms.
void expect_picture(TerminalModel& t, const uint8_t* display, const PictureLayout& l, const PaletteCodes& codes)
{
    auto colour = [](const std::string& code) {  // "38;2;1;2;3" -> "2:1:2:3"
        std::string c = code.substr(3);
        for (char& ch : c)
            if (ch == ';') ch = ':';
        return c;
    };
    for (int y = 0; y < l.rows; ++y)
        for (int x = 0; x < l.columns; ++x) {
            int sx = sample_column(x, l.columns);
            uint8_t upper = display[sample_row(2 * y, l.rows) * 320 + sx];
            uint8_t lower = display[sample_row(2 * y + 1, l.rows) * 320 + sx];
            Cell& cell = t.at(l.row + y, l.column + x);
            ASSERT_EQ(cell.bg, colour(codes.background[lower])) << x << "," << y;
            if (upper == lower) {
                ASSERT_TRUE(cell.glyph == U" " || (cell.glyph == U"\u2580" && cell.fg == cell.bg)) << x << "," << y;
            } else {
                ASSERT_EQ(cell.glyph, U"\u2580") << x << "," << y;
                ASSERT_EQ(cell.fg, colour(codes.foreground[upper])) << x << "," << y;
            }
        }
}

std::vector<uint8_t> test_picture()
{
    std::vector<uint8_t> d(DISPLAY_BYTES);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) d[size_t(y * 320 + x)] = uint8_t((x / 7 + y / 3 * 5) % 256);
    return d;
}

TEST(TtyPicture, FirstPictureDrawsEveryCell)
{
    for (ColourDepth depth : {ColourDepth::TRUECOLOUR, ColourDepth::XTERM_256}) {
        PaletteCodes codes = palette_codes(depth);
        PictureLayout l = picture_layout(90, 30);
        std::vector<uint8_t> d = test_picture();
        TerminalModel t(90, 30);
        ShownPicture shown;
        std::string out;
        encode_picture(d.data(), l, codes, shown, out);
        t.feed(out);
        EXPECT_EQ(t.glyphs_written, l.columns * l.rows);
        expect_picture(t, d.data(), l, codes);
        // Outside the picture nothing was touched.
        for (int r = 0; r < 30; ++r) {
            EXPECT_EQ(t.at(r, l.column - 1).bg, "default");
            EXPECT_EQ(t.at(r, l.column + l.columns).bg, "default");
        }
    }
}

TEST(TtyPicture, OnlyChangedCellsAreRewritten)
{
    PaletteCodes codes = palette_codes(ColourDepth::TRUECOLOUR);
    PictureLayout l = picture_layout(80, 25);
    std::vector<uint8_t> d = test_picture();
    TerminalModel t(80, 25);
    ShownPicture shown;
    std::string out;
    encode_picture(d.data(), l, codes, shown, out);
    t.feed(out);

    out.clear();
    encode_picture(d.data(), l, codes, shown, out);
    EXPECT_TRUE(out.empty()) << "an unchanged picture writes nothing";

    // A block in the middle changes colour; so do pixels between samples,
    // which no cell shows.
    for (int y = 80; y < 120; ++y)
        for (int x = 100; x < 180; ++x) d[size_t(y * 320 + x)] = 255;
    int changed = 0;
    for (int y = 0; y < l.rows; ++y)
        for (int x = 0; x < l.columns; ++x) {
            int sx = sample_column(x, l.columns);
            bool upper = sx >= 100 && sx < 180 && sample_row(2 * y, l.rows) >= 80 && sample_row(2 * y, l.rows) < 120;
            bool lower =
                sx >= 100 && sx < 180 && sample_row(2 * y + 1, l.rows) >= 80 && sample_row(2 * y + 1, l.rows) < 120;
            changed += upper || lower;
        }
    out.clear();
    t.glyphs_written = 0;
    encode_picture(d.data(), l, codes, shown, out);
    t.feed(out);
    EXPECT_EQ(t.glyphs_written, changed);
    expect_picture(t, d.data(), l, codes);
}

TEST(TtyPicture, ColourPairsOfTheLastIndexAreDrawnToo)
{
    // 255 over 255 must not pass for a cell never drawn.
    PaletteCodes codes = palette_codes(ColourDepth::TRUECOLOUR);
    PictureLayout l = picture_layout(40, 15);
    std::vector<uint8_t> d(DISPLAY_BYTES, 255);
    TerminalModel t(40, 15);
    ShownPicture shown;
    std::string out;
    encode_picture(d.data(), l, codes, shown, out);
    t.feed(out);
    EXPECT_EQ(t.glyphs_written, 40 * 15);
    expect_picture(t, d.data(), l, codes);
}

TEST(TtyPicture, NewLayoutOrForgottenScreenRedrawsAll)
{
    PaletteCodes codes = palette_codes(ColourDepth::XTERM_256);
    std::vector<uint8_t> d = test_picture();
    ShownPicture shown;
    std::string out;
    encode_picture(d.data(), picture_layout(80, 25), codes, shown, out);

    PictureLayout bigger = picture_layout(120, 40);
    TerminalModel t(120, 40);
    out.clear();
    encode_picture(d.data(), bigger, codes, shown, out);
    t.feed(out);
    EXPECT_EQ(t.glyphs_written, bigger.columns * bigger.rows);
    expect_picture(t, d.data(), bigger, codes);

    shown.cells.clear();
    TerminalModel again(120, 40);
    out.clear();
    encode_picture(d.data(), bigger, codes, shown, out);
    again.feed(out);
    EXPECT_EQ(again.glyphs_written, bigger.columns * bigger.rows);
}

TEST(TtyText, ScreenRowsAndCursor)
{
    TextScreen s;
    std::memset(s.cells, 0x20, sizeof s.cells);
    const char line0[] = "tourner \x85 gauche";
    std::memcpy(s.cells[0], line0, sizeof line0 - 1);
    s.cells[24][79] = 0xDB;
    s.cursor_row = 14;
    s.cursor_column = 53;
    std::vector<std::string> shown;
    std::string out;
    encode_text_screen(s, 30, shown, out);
    TerminalModel t(100, 30);
    t.cursor_shown = false;
    t.feed(out);
    std::u32string row0;
    for (int c = 0; c < 16; ++c) row0 += t.at(0, c).glyph;
    EXPECT_EQ(row0, U"tourner \u00E0 gauche");
    EXPECT_EQ(t.at(24, 79).glyph, U"\u2588");
    EXPECT_EQ(t.glyphs_written, 80 * 25);
    EXPECT_EQ(t.row, 14);
    EXPECT_EQ(t.column, 53);
    EXPECT_TRUE(t.cursor_shown);
    EXPECT_EQ(t.at(0, 0).fg, "default");

    // One changed row: only it is written again.
    s.cells[3][0] = 'x';
    out.clear();
    t.glyphs_written = 0;
    encode_text_screen(s, 25, shown, out);
    t.feed(out);
    EXPECT_EQ(t.glyphs_written, 80);
    EXPECT_EQ(t.at(3, 0).glyph, U"x");
    EXPECT_EQ(t.row, 14);
    EXPECT_EQ(t.column, 53);
}

TEST(TtyText, RowsNeeded)
{
    struct Case {
        const char* name;
        int text_row;  // -1: no text
        int cursor_row;
        int needed;
    };
    const Case cases[] = {
        {"blank screen, cursor at the top", -1, 0, 1},
        {"help: text down to row 14, cursor on it", 14, 14, 15},
        {"cursor below the text", 3, 9, 10},
        {"text below the cursor", 20, 2, 21},
        {"last row used", 24, 0, 25},
    };
    for (const Case& c : cases) {
        TextScreen s;
        std::memset(s.cells, 0x20, sizeof s.cells);
        if (c.text_row >= 0) s.cells[c.text_row][79] = 'x';
        s.cursor_row = c.cursor_row;
        EXPECT_EQ(text_rows_needed(s), c.needed) << c.name;
    }
}

TEST(TtyText, OnlyTheRowsTheTerminalHas)
{
    TextScreen s;
    std::memset(s.cells, 'a', sizeof s.cells);
    s.cursor_row = 5;
    s.cursor_column = 0;
    std::vector<std::string> shown;
    std::string out;
    encode_text_screen(s, 15, shown, out);
    TerminalModel t(80, 15);
    t.feed(out);  // the model refuses rows it does not have
    EXPECT_EQ(t.glyphs_written, 80 * 15);
    EXPECT_EQ(t.at(14, 79).glyph, U"a");
}

TEST(TtyText, MessageCutToTheWidth)
{
    std::string out;
    encode_message("Terminal too small", 8, out);
    TerminalModel t(8, 3);
    t.feed(out);
    std::u32string row;
    for (int c = 0; c < 8; ++c) row += t.at(0, c).glyph;
    EXPECT_EQ(row, U"Terminal");
    EXPECT_EQ(t.glyphs_written, 8);
}

}  // namespace
}  // namespace rv
