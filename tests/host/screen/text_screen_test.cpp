// The 80 x 25 text screen drawn in 9 x 16 cells.
#ifdef ROOMVIEW_HAVE_SDL
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/screen/text_screen.h"

namespace rv {
namespace {

// Draws a TextScreen into a pixel buffer with render_text_screen and compares the result, dot by
// dot, with the rows of the console font. blank_screen gives the cells, render fills a fresh
// buffer, and dot says what the font has at a place. The buffer starts out in a colour that is
// neither ink nor paper, so a pixel the renderer skips or wrongly writes can be told apart.
constexpr uint32_t INK = 0xFFAAAAAA, PAPER = 0xFF000000, UNTOUCHED = 0x12345678;
constexpr int PITCH = TEXT_PIXEL_WIDTH + 5;  // rows wider than the picture

// Rows lie PITCH pixels apart, not TEXT_PIXEL_WIDTH, so at() can also reach the margin to the
// right of the picture.
struct Rendered {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(PITCH) * TEXT_PIXEL_HEIGHT, UNTOUCHED);
    uint32_t at(int x, int y) const { return pixels[size_t(y) * PITCH + x]; }
};

Rendered render(const TextScreen& screen)
{
    Rendered r;
    render_text_screen(screen, console_font(), INK, PAPER, r.pixels.data(), PITCH);
    return r;
}

TextScreen blank_screen()
{
    TextScreen s;
    std::memset(s.cells, 0x20, sizeof s.cells);
    return s;
}

// Bit 7 of a row byte is the leftmost dot: dot_x 0 tests 80h and dot_x 7 tests 01h.
bool dot(uint8_t character, int dot_x, int line)
{
    return psf_row(console_font(), character, line) & (0x80 >> dot_x);
}

TEST(SdlText, CellsShowTheirGlyphsAndTheNinthColumnRule)
{
    TextScreen s = blank_screen();
    s.cells[0][0] = 'A';
    s.cells[1][5] = 0xC4;    // horizontal line: joins its neighbours
    s.cells[2][7] = 0xB3;    // vertical line (below C0h): ninth column blank
    s.cells[24][79] = 0xDB;  // full block in the last cell
    s.cells[3][3] = 0x82;    // e acute
    const Rendered r = render(s);

    const struct {
        int row, column;
        uint8_t character;
    } cells[] = {{0, 0, 'A'}, {1, 5, 0xC4}, {2, 7, 0xB3}, {24, 79, 0xDB}, {3, 3, 0x82}, {12, 40, ' '}};
    for (const auto& c : cells) {
        SCOPED_TRACE(int(c.character));
        const int x0 = c.column * 9, y0 = c.row * 16;
        for (int line = 0; line < 16; ++line) {
            for (int d = 0; d < 8; ++d)
                ASSERT_EQ(r.at(x0 + d, y0 + line), dot(c.character, d, line) ? INK : PAPER);
            // The ninth column copies the eighth dot, and only for characters that extend; for the
            // others it must be paper even where dot 7 is lit.
            const bool ninth = extends_ninth_column(c.character) && dot(c.character, 7, line);
            ASSERT_EQ(r.at(x0 + 8, y0 + line), ninth ? INK : PAPER) << line;
        }
    }
    // The line and the block fill all nine columns somewhere; the vertical line never does.
    EXPECT_EQ(r.at(TEXT_PIXEL_WIDTH - 1, TEXT_PIXEL_HEIGHT - 1), INK);
    bool joined = false;
    for (int line = 0; line < 16; ++line) joined |= r.at(5 * 9 + 8, 16 + line) == INK;
    EXPECT_TRUE(joined);
    for (int y = 0; y < TEXT_PIXEL_HEIGHT; ++y)
        for (int x = TEXT_PIXEL_WIDTH; x < PITCH; ++x) ASSERT_EQ(r.at(x, y), UNTOUCHED);
}

TEST(SdlText, NinthColumnRepeatsOnlyForLineDrawing)
{
    // The pairs BFh/C0h and DFh/E0h sit on both sides of the limits: C0h to DFh extend, their
    // neighbours do not.
    const struct {
        uint8_t character;
        bool extends;
    } cases[] = {{0x20, false}, {0xB3, false}, {0xBF, false}, {0xC0, true}, {0xC4, true},
                 {0xDB, true},  {0xDF, true},  {0xE0, false}, {0xFF, false}};
    for (const auto& c : cases) EXPECT_EQ(extends_ninth_column(c.character), c.extends) << int(c.character);
}

}  // namespace
}  // namespace rv
#endif
