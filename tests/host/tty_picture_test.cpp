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

// The test framework finds this by argument-dependent lookup when a comparison of two layouts
// fails, so it has to stay in the layout type's own namespace and outside the unnamed one below.
// The first case of the sizes test would print as "64 x 24 at 8,0".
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
    // The expected values are in the order fits, column, row, columns, rows. A cell holds two half
    // rows, so 4:3 means columns = rows * 8 / 3. For 80 x 25 that is 66.7, taken as 67, and the 13
    // columns left over put the picture at column 13 / 2 = 6. The empty layouts stand for
    // terminals under 40 columns or under 15 rows.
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
            // This is the left margin minus the right one. An odd remainder cannot be halved, so a
            // difference of one is allowed: 67 columns in 80 leave 6 and 7, and 2 * 6 + 67 - 80 =
            // -1.
            EXPECT_LE(std::abs(2 * l.column + l.columns - w), 1) << w << " x " << h;
            EXPECT_LE(std::abs(2 * l.row + l.rows - h), 1) << w << " x " << h;
            // Within half a cell of 4:3, and one side as large as allowed.
            double exact_columns = l.rows * 8.0 / 3.0, exact_rows = l.columns * 3.0 / 8.0;
            // One side is given by the limit and the other is rounded from it, so only one of the
            // two deviations has to be within half a cell. For 44 x 17 the columns are 1.3 away
            // from the exact 45.3, but the rows are 0.5 away from 16.5, which passes.
            EXPECT_TRUE(std::abs(l.columns - exact_columns) <= 0.5 || std::abs(l.rows - exact_rows) <= 0.5)
                << w << " x " << h << " gives " << l.columns << " x " << l.rows;
            // Without this a small, well-proportioned picture in the middle of a large terminal
            // would pass the checks above. The limit on a side is the terminal or the maximum
            // picture size, whichever is smaller.
            bool full = l.columns == std::min(w, MAX_PICTURE_COLUMNS) || l.rows == std::min(h, MAX_PICTURE_ROWS);
            EXPECT_TRUE(full) << w << " x " << h;
        }
    }
}

TEST(TtyLayout, SamplingCoversThePictureInOrder)
{
    for (int columns : {40, 64, 67, 320}) {
        // The first sample lies in the middle of the first cell, not at its left edge. With 40
        // columns a cell is 8 pixels wide and the sample is pixel 4; with 320 columns it is pixel
        // 0.
        EXPECT_EQ(sample_column(0, columns), 320 / columns / 2);
        EXPECT_LE(sample_column(columns - 1, columns), 319);
        // The last sample may be at most one cell's width from the right edge, so no strip of the
        // picture is lost there. With 64 columns a cell is 5 pixels wide and the last sample has
        // to be 314 or more.
        EXPECT_GE(sample_column(columns - 1, columns), 319 - 320 / columns);
        // Strictly rising, since there are never more columns than the 320 pixels and no pixel
        // column needs to be shown twice.
        for (int c = 1; c < columns; ++c) EXPECT_LT(sample_column(c - 1, columns), sample_column(c, columns));
    }
    for (int rows : {15, 24, 25, 100, 120}) {
        EXPECT_LE(sample_row(2 * rows - 1, rows), 199);
        EXPECT_GE(sample_row(2 * rows - 1, rows), 199 - 200 / (2 * rows));
        // Equal neighbours are allowed here, unlike for columns: 120 rows give 240 half rows for
        // 200 pixel rows, so some pixel rows must repeat.
        for (int h = 1; h < 2 * rows; ++h) EXPECT_LE(sample_row(h - 1, rows), sample_row(h, rows));
    }
    // At 1:1 every pixel column is shown once.
    for (int c = 0; c < 320; ++c) EXPECT_EQ(sample_column(c, 320), c);
    // With 100 rows there are 200 half rows, one for each pixel row, so the first and last half
    // rows must meet the first and last pixel rows exactly.
    EXPECT_EQ(sample_row(0, 100), 0);
    EXPECT_EQ(sample_row(199, 100), 199);
}

// --- colours ---------------------------------------------------------------

TEST(TtyColours, XtermPaletteValues)
{
    struct Case {
        uint8_t index, r, g, b;
    };
    // Indices 16 to 231 are a 6 x 6 x 6 cube with the levels 0, 95, 135, 175, 215 and 255. Index
    // 67 is 16 + 1 * 36 + 2 * 6 + 3, hence 95, 135, 175. From 232 on comes a grey ramp of 8 + 10 *
    // n, which ends at 8 + 230 = 238 for index 255.
    const Case cases[] = {
        {16, 0, 0, 0}, {21, 0, 0, 255}, {196, 255, 0, 0}, {231, 255, 255, 255},
        {67, 95, 135, 175}, {232, 8, 8, 8}, {255, 238, 238, 238},
    };
    for (const Case& c : cases) {
        // The second argument picks the channel: 0 red, 1 green, 2 blue. The index is cast to int
        // because a uint8_t would be printed as a character.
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
    // Each expected index is 16 or higher, in the cube or the grey ramp. The greys test the choice
    // between those two: 93 is 2 away from the cube's 95 and 5 away from the ramp's 88 and 98,
    // while 97 is only 1 away from 98.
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

TtyOutput output_of(ColourDepth depth)
{
    // Only the depth is set here. The other members keep their defaults, and a test that needs
    // colour templates fills them in on the returned value.
    TtyOutput o;
    o.depth = depth;
    return o;
}

TEST(TtyColours, PaletteCodesForTheDefaultPalette)
{
    PaletteCodes rgb = palette_codes(output_of(ColourDepth::TRUECOLOUR));
    EXPECT_EQ(rgb.foreground[0], "\x1b[38;2;0;0;0m");
    EXPECT_EQ(rgb.background[1], "\x1b[48;2;0;0;170m");  // 42 widened: 168 + 2
    EXPECT_EQ(rgb.foreground[15], "\x1b[38;2;255;255;255m");
    // Entry 6 of the default palette is 42, 21, 0 in six-bit levels. Each is widened by repeating
    // its top bits, so 21 becomes 84 + 1 = 85.
    EXPECT_EQ(rgb.background[6], "\x1b[48;2;170;85;0m");
    PaletteCodes xterm = palette_codes(output_of(ColourDepth::COLOURS_256));
    EXPECT_EQ(xterm.foreground[0], "\x1b[38;5;16m");
    EXPECT_EQ(xterm.background[1], "\x1b[48;5;19m");
    EXPECT_EQ(xterm.foreground[15], "\x1b[38;5;231m");
    // Entry 8 has the level 21 in all three channels, which widens to 85, and the nearest xterm
    // colour to that is the ramp's 88 at index 240.
    EXPECT_EQ(xterm.foreground[8], "\x1b[38;5;240m");
    EXPECT_EQ(xterm.background[40], "\x1b[48;5;196m");  // 63, 0, 0
}

TEST(TtyColours, FewerColoursMapToTheNearestThereIs)
{
    // The PC's own 16 are exact in 16 colours, in ANSI's order; the bright
    // ones fall to their dark forms or to grey in 8; the Linux console has
    // the bright ones in the foreground only, through bold.
    struct Case {
        int index;
        const char* fg16;
        const char* bg16;
        const char* fg8;
        const char* fg_linux;
        const char* bg_linux;
    };
    // The PC counts blue as 1 and red as 4, ANSI the other way round, so index 1 gives 34 and
    // index 4 gives 31. Yellow falls to grey in 8 colours because grey is 85 off in each channel
    // while brown is 170 off in green. The Linux foregrounds start with bold on or bold off each
    // time, so the brightness of the previous colour cannot carry over.
    const Case cases[] = {
        {0, "\x1b[30m", "\x1b[40m", "\x1b[30m", "\x1b[22m\x1b[30m", "\x1b[40m"},
        {1, "\x1b[34m", "\x1b[44m", "\x1b[34m", "\x1b[22m\x1b[34m", "\x1b[44m"},     // blue
        {4, "\x1b[31m", "\x1b[41m", "\x1b[31m", "\x1b[22m\x1b[31m", "\x1b[41m"},     // red
        {6, "\x1b[33m", "\x1b[43m", "\x1b[33m", "\x1b[22m\x1b[33m", "\x1b[43m"},     // brown
        {9, "\x1b[94m", "\x1b[104m", "\x1b[34m", "\x1b[1m\x1b[34m", "\x1b[44m"},     // light blue
        {14, "\x1b[93m", "\x1b[103m", "\x1b[37m", "\x1b[1m\x1b[33m", "\x1b[47m"},    // yellow
        {15, "\x1b[97m", "\x1b[107m", "\x1b[37m", "\x1b[1m\x1b[37m", "\x1b[47m"},    // white
        {40, "\x1b[31m", "\x1b[41m", "\x1b[31m", "\x1b[22m\x1b[31m", "\x1b[41m"},    // 255, 0, 0
    };
    TtyOutput linux_console = output_of(ColourDepth::LINUX_CONSOLE);
    // These are terminfo strings: %p1 pushes the first parameter and %d prints it, so colour 4
    // becomes "\x1b[34m".
    linux_console.foreground_template = "\x1b[3%p1%dm";
    linux_console.background_template = "\x1b[4%p1%dm";
    TtyOutput eight = output_of(ColourDepth::COLOURS_8);
    eight.foreground_template = "\x1b[3%p1%dm";
    const PaletteCodes c16 = palette_codes(output_of(ColourDepth::COLOURS_16));
    const PaletteCodes c8 = palette_codes(eight);
    const PaletteCodes linux_codes = palette_codes(linux_console);
    for (const Case& c : cases) {
        EXPECT_EQ(c16.foreground[size_t(c.index)], c.fg16) << c.index;
        EXPECT_EQ(c16.background[size_t(c.index)], c.bg16) << c.index;
        EXPECT_EQ(c8.foreground[size_t(c.index)], c.fg8) << c.index;
        EXPECT_EQ(linux_codes.foreground[size_t(c.index)], c.fg_linux) << c.index;
        EXPECT_EQ(linux_codes.background[size_t(c.index)], c.bg_linux) << c.index;
    }
}

// --- output read back ------------------------------------------------------

// Just enough of a terminal for what the encoders write: cursor moves, SGR
// colours of every kind (indexed, 256, 24-bit, bold for bright), the
// character set and shift controls that reset sequences carry, printing
// without wrap.
struct Cell {
    std::u32string glyph = U" ";
    // Colours are kept as text so that different kinds never compare equal: "default" until a
    // sequence sets one, "a:4" for an ANSI index, "5:19" for a 256-colour index and "2:0:0:170"
    // for 24-bit values.
    std::string fg = "default", bg = "default";
};

struct TerminalModel {
    int columns, rows;
    std::vector<Cell> cells;
    int row = 0, column = 0;
    std::string fg = "default", bg = "default";
    bool bold = false;
    bool cursor_shown = true;
    // Counts each printed character, even one that repeats what the cell already holds. Tests set
    // it to zero between two outputs to learn how many cells the second one rewrote.
    int glyphs_written = 0;
    bool utf8 = true;  // else one byte, one glyph (its code)

    TerminalModel(int c, int r) : columns(c), rows(r), cells(size_t(c * r)) {}
    // Row first, then column, with no bounds check. The feed method tests both against the size
    // before it writes a cell.
    Cell& at(int r, int c) { return cells[size_t(r * columns + c)]; }

    // Bold makes the eight ANSI foreground colours bright, as on the Linux console.
    std::string shown_fg() const
    {
        // Only a one-digit ANSI index below 8 is raised, so "a:4" becomes "a:12". "a:12" has four
        // characters and stays as it is, and so do 256-colour and 24-bit values, which do not
        // begin with an a.
        if (bold && fg.size() == 3 && fg[0] == 'a' && fg[2] < '8') return "a:" + std::to_string(fg[2] - '0' + 8);
        return fg;
    }

    void sgr(const std::string& params)
    {
        std::vector<std::string> p;
        size_t start = 0;
        for (;;) {
            size_t semi = params.find(';', start);
            // With no further semicolon the count is huge and substr cuts it at the end of the
            // string, which gives the last parameter. Empty input gives one empty parameter, read
            // below as 0, so a bare "\x1b[m" is a reset.
            p.push_back(params.substr(start, semi - start));
            if (semi == std::string::npos) break;
            start = semi + 1;
        }
        for (size_t i = 0; i < p.size(); ++i) {
            const int n = p[i].empty() ? 0 : std::atoi(p[i].c_str());
            auto ansi = [](int k) { return "a:" + std::to_string(k); };
            if (n == 0) {
                // A reset ends bold as well as both colours. If bold stayed on, the next dark
                // foreground would be read back as a bright one.
                fg = bg = "default";
                bold = false;
            } else if (n == 1 || n == 22) {
                bold = n == 1;
            } else if (n >= 30 && n <= 37) {
                fg = ansi(n - 30);
            } else if (n >= 40 && n <= 47) {
                bg = ansi(n - 40);
            } else if (n >= 90 && n <= 97) {
                fg = ansi(n - 90 + 8);
            } else if (n >= 100 && n <= 107) {
                bg = ansi(n - 100 + 8);
            } else if ((n == 38 || n == 48) && i + 1 < p.size()) {
                std::string& target = n == 38 ? fg : bg;
                size_t count = p[i + 1] == "2" ? 3 : 1;
                // The colour kind sits at i + 1 and its values follow it, three after a 2 and one
                // otherwise. In 38;2;0;0;170 the last value is at 0 + 1 + 3 = 4, which has to be
                // below the 5 parameters there are.
                ASSERT_LT(i + 1 + count, p.size() + 0) << params;
                std::string colour = p[i + 1];
                for (size_t k = 1; k <= count; ++k) colour += ":" + p[i + 1 + k];
                target = colour;
                // Skips the kind and its values, and the loop's own step then skips the 38 or 48.
                // Otherwise the values would be taken for codes of their own, and a blue of 0
                // would reset everything.
                i += 1 + count;
            } else {
                FAIL() << "unexpected SGR " << params;
            }
        }
    }

    // Cursor, colours and bold last from one call to the next, so a test can feed a full picture
    // and then only the changes. The return type has to be void because the fatal assertions
    // inside return from the function.
    void feed(const std::string& out)
    {
        size_t i = 0;
        while (i < out.size()) {
            // Read as unsigned, or bytes from 0x80 up could be negative and fail the range tests
            // below.
            unsigned char b = out[i];
            if (b == 0x0F) {  // shift in: the usual character set, as it is
                ++i;
                continue;
            }
            if (b == 0x1B) {
                ASSERT_LT(i + 1, out.size());
                if (out[i + 1] == '(') {  // a character set designation
                    // Three bytes: the escape, the parenthesis and the letter of the set.
                    i += 3;
                    continue;
                }
                ASSERT_EQ(out[i + 1], '[');
                // A control sequence runs up to its final byte, which lies between 0x40 and 0x7E.
                // What stands between the bracket and that byte is kept as the parameters,
                // question mark included.
                size_t j = i + 2;
                while (j < out.size() && !(out[j] >= 0x40 && out[j] <= 0x7E)) ++j;
                ASSERT_LT(j, out.size());
                std::string params = out.substr(i + 2, j - i - 2);
                char final = out[j];
                if (final == 'H') {
                    // Both start at 1 because sscanf leaves alone what it does not find, so a bare
                    // H goes home. Positions count from 1 in the sequence and from 0 in the model:
                    // "15;54" is row 14, column 53.
                    int r = 1, c = 1;
                    std::sscanf(params.c_str(), "%d;%d", &r, &c);
                    row = r - 1, column = c - 1;
                } else if (final == 'm') {
                    sgr(params);
                } else if (params == "?25" && (final == 'h' || final == 'l')) {
                    cursor_shown = final == 'h';
                } else if (params == "?12" && final == 'l') {  // no blinking cursor
                } else if (final == 'J' && (params == "2" || (params.empty() && row == 0 && column == 0))) {
                    // Erased cells take the colours in force, so an encoder that clears before it
                    // resets its colours would be noticed. The form without a parameter erases
                    // from the cursor on, which is the whole screen only from the top left, and
                    // elsewhere it is refused.
                    for (Cell& cell : cells) cell = Cell{U" ", shown_fg(), bg};
                } else {
                    FAIL() << "unexpected sequence " << params << final;
                }
                i = j + 1;
                continue;
            }
            // Line feeds and carriage returns fail here too: the encoders have to reach each row
            // by a cursor move.
            ASSERT_GE(b, 0x20) << "control byte in the output";
            // The first byte tells the length in UTF-8. For E2 96 80 it is 3, and the low bits 2,
            // 0x16 and 0 join to 0x2580, the upper half block.
            size_t len = !utf8 || b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
            for (size_t k = 1; k < len; ++k) c = (c << 6) | (out[i + k] & 0x3F);
            i += len;
            ASSERT_LT(row, rows);
            // After the last cell of a row the column may equal the width. Only one more character
            // without a cursor move fails, since the model does not wrap.
            ASSERT_LT(column, columns) << "written past the right edge";
            at(row, column) = Cell{std::u32string(1, c), shown_fg(), bg};
            ++column;
            ++glyphs_written;
        }
    }
};

// The colour a foreground or background sequence selects, in the model's terms.
std::string foreground_of(const std::string& code)
{
    // Codes are compared by what they select, not byte by byte. Reading the shown foreground takes
    // in bold, so the Linux console's "\x1b[1m\x1b[34m" comes out as "a:12", the same as
    // "\x1b[94m".
    TerminalModel m(1, 1);
    m.feed(code);
    return m.shown_fg();
}

std::string background_of(const std::string& code)
{
    TerminalModel m(1, 1);
    m.feed(code);
    return m.bg;
}

TtyDrawing drawing_of(ColourDepth depth, const char* codeset = "UTF-8")
{
    return make_tty_drawing(output_of(depth), open_tty_charset(codeset));
}

// What cell (x, y) of a picture must look like, in the model's terms.
void expect_picture(TerminalModel& t, const uint8_t* display, const PictureLayout& l, const TtyDrawing& drawing)
{
    // Works out each cell from the display bytes with the same sampling functions as the layout
    // tests. A fatal assertion leaves only this helper, so one bad picture gives one message and
    // not thousands, and the calling test goes on.
    for (int y = 0; y < l.rows; ++y)
        for (int x = 0; x < l.columns; ++x) {
            int sx = sample_column(x, l.columns);
            Cell& cell = t.at(l.row + y, l.column + x);
            // A character set without the half block leaves one colour per cell, shown by the
            // background of a space, so the pixel row comes from the sampler for whole cells.
            if (drawing.glyphs == CellGlyphs::SPACES) {
                uint8_t only = display[sample_cell_row(y, l.rows) * 320 + sx];
                ASSERT_EQ(cell.glyph, U" ") << x << "," << y;
                ASSERT_EQ(cell.bg, background_of(drawing.codes.background[only])) << x << "," << y;
                continue;
            }
            uint8_t upper = display[sample_row(2 * y, l.rows) * 320 + sx];
            uint8_t lower = display[sample_row(2 * y + 1, l.rows) * 320 + sx];
            // The glyph fills the upper half with the foreground, so the background has to carry
            // the lower pixel.
            ASSERT_EQ(cell.bg, background_of(drawing.codes.background[lower])) << x << "," << y;
            // The half block as the model reads it: U+2580, or the one byte
            // of a set that has it.
            const std::u32string block = drawing.upper_half_block.size() == 1
                                             ? std::u32string(1, char32_t(uint8_t(drawing.upper_half_block[0])))
                                             : U"\u2580";
            if (upper == lower) {
                // With two equal halves a space is enough, and its foreground does not matter. A
                // block passes only if both colours read back the same. Bright blue on the Linux
                // console gives "a:12" over "a:4", so there only the space will do.
                ASSERT_TRUE(cell.glyph == U" " || (cell.glyph == block && cell.fg == cell.bg)) << x << "," << y;
            } else {
                ASSERT_EQ(cell.glyph, block) << x << "," << y;
                ASSERT_EQ(cell.fg, foreground_of(drawing.codes.foreground[upper])) << x << "," << y;
            }
        }
}

std::vector<uint8_t> test_picture()
{
    std::vector<uint8_t> d(SCREEN_BYTES);
    // Colours change every 7 columns and every 3 rows, so cells with equal halves and with
    // different ones both occur. Pixel (14, 6) is 2 + 2 * 5 = 12. The sums run from 0 to 45 + 330
    // = 375 before the modulo, so every palette index appears.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) d[size_t(y * 320 + x)] = uint8_t((x / 7 + y / 3 * 5) % 256);
    return d;
}

TEST(TtyPicture, FirstPictureDrawsEveryCell)
{
    struct Case {
        ColourDepth depth;
        const char* codeset;
    };
    const Case cases[] = {
        {ColourDepth::TRUECOLOUR, "UTF-8"},   {ColourDepth::COLOURS_256, "UTF-8"},
        {ColourDepth::COLOURS_16, "UTF-8"},   {ColourDepth::COLOURS_8, "UTF-8"},
        {ColourDepth::LINUX_CONSOLE, "UTF-8"}, {ColourDepth::COLOURS_256, "ANSI_X3.4-1968"},
        {ColourDepth::TRUECOLOUR, "ISO-8859-1"}, {ColourDepth::COLOURS_256, "CP437"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codeset);
        const TtyDrawing codes = drawing_of(c.depth, c.codeset);
        // Gives 80 x 30 at column 5, which leaves a margin on both sides for the checks on
        // untouched cells at the end.
        PictureLayout l = picture_layout(90, 30);
        std::vector<uint8_t> d = test_picture();
        TerminalModel t(90, 30);
        t.utf8 = std::string(c.codeset) == "UTF-8";
        ShownPicture shown;
        std::string out;
        encode_picture(d.data(), l, codes, shown, out);
        t.feed(out);
        // Exactly one character for each cell: a cell drawn twice would go unseen in the
        // comparison that follows.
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
    const TtyDrawing codes = drawing_of(ColourDepth::TRUECOLOUR);
    PictureLayout l = picture_layout(80, 25);
    std::vector<uint8_t> d = test_picture();
    TerminalModel t(80, 25);
    ShownPicture shown;
    std::string out;
    encode_picture(d.data(), l, codes, shown, out);
    t.feed(out);

    out.clear();
    encode_picture(d.data(), l, codes, shown, out);
    // Not even a cursor move or a colour code may come out when nothing has changed.
    EXPECT_TRUE(out.empty()) << "an unchanged picture writes nothing";

    // A block in the middle changes colour; so do pixels between samples,
    // which no cell shows.
    for (int y = 80; y < 120; ++y)
        for (int x = 100; x < 180; ++x) d[size_t(y * 320 + x)] = 255;
    // The old colours inside the block run from 14 + 130 = 144 to 25 + 195 = 220, so none was 255
    // already. Each cell with a sample inside is therefore a changed one, and counting the samples
    // gives the exact number to expect.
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
    // The model keeps its cells and only the count starts again, so the comparison below covers
    // the rewritten cells and also those that had to be left alone.
    t.glyphs_written = 0;
    encode_picture(d.data(), l, codes, shown, out);
    t.feed(out);
    EXPECT_EQ(t.glyphs_written, changed);
    expect_picture(t, d.data(), l, codes);
}

TEST(TtyPicture, ColourPairsOfTheLastIndexAreDrawnToo)
{
    // 255 over 255 must not pass for a cell never drawn.
    const TtyDrawing codes = drawing_of(ColourDepth::TRUECOLOUR);
    PictureLayout l = picture_layout(40, 15);
    std::vector<uint8_t> d(SCREEN_BYTES, 255);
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
    const TtyDrawing codes = drawing_of(ColourDepth::COLOURS_256);
    std::vector<uint8_t> d = test_picture();
    ShownPicture shown;
    std::string out;
    // This output is thrown away. The call only fills the record of shown cells for the 67 x 25
    // layout, which must not be used for the larger one.
    encode_picture(d.data(), picture_layout(80, 25), codes, shown, out);

    PictureLayout bigger = picture_layout(120, 40);
    TerminalModel t(120, 40);
    out.clear();
    encode_picture(d.data(), bigger, codes, shown, out);
    t.feed(out);
    EXPECT_EQ(t.glyphs_written, bigger.columns * bigger.rows);
    expect_picture(t, d.data(), bigger, codes);

    // Emptying the record is how a caller says that the terminal no longer shows the picture. The
    // next call then draws every cell, though neither picture nor layout has changed.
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
    // One byte less than the array, so that its closing zero does not replace a blank on the
    // screen.
    std::memcpy(s.cells[0], line0, sizeof line0 - 1);
    s.cells[24][79] = 0xDB;
    s.cursor_row = 14;
    s.cursor_column = 53;
    std::vector<std::string> shown;
    std::string out;
    encode_text_screen(s, 30, drawing_of(ColourDepth::COLOURS_256), shown, out);
    TerminalModel t(100, 30);
    // Hidden beforehand, so that the check below passes only if the encoder itself shows the
    // cursor.
    t.cursor_shown = false;
    t.feed(out);
    std::u32string row0;
    for (int c = 0; c < 16; ++c) row0 += t.at(0, c).glyph;
    EXPECT_EQ(row0, U"tourner \u00E0 gauche");
    EXPECT_EQ(t.at(24, 79).glyph, U"\u2588");
    // The terminal has 30 rows, but only the 25 of the text screen are written.
    EXPECT_EQ(t.glyphs_written, 80 * 25);
    EXPECT_EQ(t.row, 14);
    EXPECT_EQ(t.column, 53);
    EXPECT_TRUE(t.cursor_shown);
    EXPECT_EQ(t.at(0, 0).fg, "default");

    // One changed row: only it is written again.
    s.cells[3][0] = 'x';
    out.clear();
    t.glyphs_written = 0;
    encode_text_screen(s, 25, drawing_of(ColourDepth::COLOURS_256), shown, out);
    t.feed(out);
    // A row is rewritten whole, 80 characters for one changed cell, and the cursor goes back to
    // its place afterwards.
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
    // The result is one more than the lower of the last row with text and the cursor's row: text
    // on row 3 and the cursor on row 9 need 10 rows. The text is put in column 79, so a search
    // that stops short of the right edge would miss it.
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
    encode_text_screen(s, 15, drawing_of(ColourDepth::COLOURS_256), shown, out);
    TerminalModel t(80, 15);
    t.feed(out);  // the model refuses rows it does not have
    EXPECT_EQ(t.glyphs_written, 80 * 15);
    EXPECT_EQ(t.at(14, 79).glyph, U"a");
}

TEST(TtyText, TextInTheLocalesCharacterSet)
{
    // The help's accents and a few of the code page's other characters, in
    // each set: transliterated where the set lacks them, one cell each.
    TextScreen s;
    std::memset(s.cells, 0x20, sizeof s.cells);
    const char line0[] = "tourner \x85 gauche, t\x88te \xE1 \xDB";  // à, ê, ß, full block
    std::memcpy(s.cells[0], line0, sizeof line0 - 1);
    s.cursor_row = 1;
    s.cursor_column = 0;
    struct Case {
        const char* codeset;
        std::string row0;  // bytes
    };
    // A character the set lacks becomes a single similar one or a question mark. The sharp s turns
    // into one s, not two, because a second character would push the rest of the row out of place.
    const Case cases[] = {
        {"UTF-8", "tourner \xC3\xA0 gauche, t\xC3\xAAte \xC3\x9F \xE2\x96\x88"},
        {"ANSI_X3.4-1968", "tourner a gauche, tete s ?"},
        {"ISO-8859-1", "tourner \xE0 gauche, t\xEAte \xDF ?"},
        {"ISO-8859-15", "tourner \xE0 gauche, t\xEAte \xDF ?"},
        {"CP437", std::string(line0)},
        {"NO-SUCH-SET", "tourner a gauche, tete s ?"},  // taken as ASCII
    };
    for (const Case& c : cases) {
        std::vector<std::string> shown;
        std::string out;
        const TtyDrawing d = drawing_of(ColourDepth::COLOURS_256, c.codeset);
        encode_text_screen(s, 25, d, shown, out);
        // Skips the control sequences before the text, whose length this test does not depend on.
        const size_t at = out.find("tourner");
        ASSERT_NE(at, std::string::npos) << c.codeset;
        EXPECT_EQ(out.substr(at, c.row0.size()), c.row0) << c.codeset;
        // Every row is 80 cells: one character each.
        if (std::string(c.codeset) != "UTF-8") {
            // One byte is one cell in these sets, so 80 bytes prove that the row keeps its width.
            // In UTF-8 a character can take several bytes and the size says nothing about cells.
            EXPECT_EQ(shown[0].size(), 80u) << c.codeset;
        }
    }
}

TEST(TtyText, HalfBlocksOnlyWhereTheSetHasThem)
{
    // The depth is the same in all four, so the character set alone decides between half blocks
    // and spaces.
    EXPECT_EQ(drawing_of(ColourDepth::COLOURS_256, "UTF-8").glyphs, CellGlyphs::HALF_BLOCKS);
    const TtyDrawing cp437 = drawing_of(ColourDepth::COLOURS_256, "CP437");
    EXPECT_EQ(cp437.glyphs, CellGlyphs::HALF_BLOCKS);
    EXPECT_EQ(cp437.upper_half_block, "\xDF");
    EXPECT_EQ(drawing_of(ColourDepth::COLOURS_256, "ANSI_X3.4-1968").glyphs, CellGlyphs::SPACES);
    EXPECT_EQ(drawing_of(ColourDepth::COLOURS_256, "ISO-8859-1").glyphs, CellGlyphs::SPACES);
}

TEST(TtyText, ReportLineForStandardOutput)
{
    // The two f's are written as \x66 because f is a hexadecimal digit: after \xA9 a plain f would
    // be read as part of the escape.
    const std::string report = "Bon ben c'est pas les images par secondes qui \xC3\xA9\x66\x66rayent: 1.0\n";
    EXPECT_EQ(utf8_to_charset(open_tty_charset("UTF-8"), report), report);
    EXPECT_EQ(utf8_to_charset(open_tty_charset("ANSI_X3.4-1968"), report),
              "Bon ben c'est pas les images par secondes qui effrayent: 1.0\n");
    EXPECT_EQ(utf8_to_charset(open_tty_charset("ISO-8859-1"), report),
              "Bon ben c'est pas les images par secondes qui \xE9\x66\x66rayent: 1.0\n");
}

TEST(TtyText, TooSmallMessageFitsAndSaysTheSize)
{
    struct Case {
        int columns, rows;
        std::vector<std::string> lines;
    };
    // The full sentence is wrapped at spaces if it fits in the rows, and shorter wordings take
    // over when it does not. In 40 columns its first line is exactly 40 long. "40 x 15 needed" has
    // 14 characters, so it fits in 16 columns, and in 12 only the size is left.
    const Case cases[] = {
        {80, 24, {"Terminal too small for the picture: 40 x 15 needed, 80 x 24 here"}},
        {40, 12, {"Terminal too small for the picture: 40 x", "15 needed, 40 x 12 here"}},
        {30, 10, {"Terminal too small for the", "picture: 40 x 15 needed, 30 x", "10 here"}},
        {20, 2, {"Too small: 40 x 15", "needed"}},
        {12, 1, {"40 x 15", }},
        {16, 1, {"40 x 15 needed"}},
        {5, 1, {"40x15"}},
        {3, 2, {"40x", "15"}},
        {3, 1, {"40x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(too_small_message("the picture", 40, 15, c.columns, c.rows), c.lines) << c.columns << " x " << c.rows;
    // Every size from 1 x 1 up: within the terminal, and the size needed
    // whole wherever it can be.
    for (int w = 1; w <= 90; ++w)
        for (int h = 1; h <= 6; ++h) {
            const std::vector<std::string> lines = too_small_message("the text screen", 80, 15, w, h);
            ASSERT_LE(int(lines.size()), h) << w << " x " << h;
            std::string all;
            for (const std::string& l : lines) {
                ASSERT_LE(int(l.size()), w) << w << " x " << h;
                // The space keeps the end of one line from running into the start of the next and
                // forming a number that neither contains.
                all += l + " ";
            }
            // "80x15" needs 5 columns in one row, or 3 columns when split into "80x" and "15" over
            // two rows. Below that, part of the size may be lost.
            if (w >= 5 || (w >= 3 && h >= 2)) {
                EXPECT_TRUE(all.find("80") != std::string::npos && all.find("15") != std::string::npos)
                    << w << " x " << h;
            }
        }
}

TEST(TtyText, MessageLinesFromTheTopLeft)
{
    std::string out;
    encode_message({"Terminal", "too small"}, TtyControls{}, out);
    // Nine columns are just enough for "too small", and the model fails on any character past the
    // edge, so padding after the text would show up here.
    TerminalModel t(9, 3);
    t.feed(out);
    std::u32string row0, row1;
    for (int c = 0; c < 8; ++c) row0 += t.at(0, c).glyph;
    for (int c = 0; c < 9; ++c) row1 += t.at(1, c).glyph;
    EXPECT_EQ(row0, U"Terminal");
    EXPECT_EQ(row1, U"too small");
    EXPECT_EQ(t.glyphs_written, 17);
}

}  // namespace
}  // namespace rv
