// tty_picture.h - the 320 x 200 picture and the text screen as terminal output
//
// The picture is drawn with upper half blocks, two pixel rows per cell (the
// upper pixel in the foreground colour, the lower in the background), or,
// where the character set has no half block, with coloured spaces, one pixel
// row per cell; scaled by nearest sampling to the largest size that keeps
// the 4:3 shape of the PC's screen (a cell taken as twice as tall as wide),
// and centred. Only the cells that changed since the previous picture are
// written again. Every sequence is the terminal's own (tty_abilities.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/tty/tty_abilities.h"
#include "host/tty/tty_charset.h"
#include "pc/pc.h"

namespace rv {

// Below this a picture is no longer recognisable; a message is shown instead.
constexpr int MIN_PICTURE_COLUMNS = 40;
constexpr int MIN_PICTURE_ROWS = 15;
// Beyond this the picture would only repeat columns.
constexpr int MAX_PICTURE_COLUMNS = SCREEN_WIDTH;
constexpr int MAX_PICTURE_ROWS = 120;

struct PictureLayout {
    bool fits = false;  // false: the terminal is too small for a picture
    int column = 0;     // top-left cell of the picture, 0-based
    int row = 0;
    int columns = 0;    // size in cells; each cell shows two pixel rows
    int rows = 0;
    bool operator==(const PictureLayout&) const = default;
};

PictureLayout picture_layout(int terminal_columns, int terminal_rows);
// The pixel column shown in cell column c of a picture `columns` wide, and the
// pixel row shown in half row h (two per cell row) of one `rows` cells high.
int sample_column(int c, int columns);
int sample_row(int h, int rows);
// The pixel row shown in cell row y when a cell shows one pixel row.
int sample_cell_row(int y, int rows);

// The nearest colour (squared distance in RGB) of the xterm 256-colour
// palette's fixed part, indices 16 to 255: the 6 x 6 x 6 cube and the greys.
// The first 16 are left out because every terminal sets them its own way.
uint8_t nearest_xterm_colour(uint8_t r, uint8_t g, uint8_t b);
uint8_t xterm_colour_rgb(uint8_t index, int channel);
// The nearest of the first `count` (8 or 16) ANSI colours, taken as the PC's
// own 16 (ANSI numbers red 1 and blue 4 where the PC has blue 1, red 4).
uint8_t nearest_ansi_colour(uint8_t r, uint8_t g, uint8_t b, int count);

// The sequences that select each of the 256 palette colours, as foreground
// and as background, for the output's colour depth.
struct PaletteCodes {
    std::array<std::string, 256> foreground;
    std::array<std::string, 256> background;
};
PaletteCodes palette_codes(const TtyOutput& output);

// Everything the encoders write with.
struct TtyDrawing {
    PaletteCodes codes;
    CellGlyphs glyphs = CellGlyphs::HALF_BLOCKS;
    std::string upper_half_block;
    std::array<std::string, 256> text;  // each code page 437 byte
    TtyControls controls;
};
TtyDrawing make_tty_drawing(const TtyOutput& output, const TtyCharset& charset);

// What the terminal shows, so that the next picture rewrites only what
// changed: one entry per cell, upper colour << 8 | lower colour.
struct ShownPicture {
    static constexpr uint32_t UNKNOWN = 0x10000;  // no pair of colours
    PictureLayout layout;
    std::vector<uint32_t> cells;
};

// Appends the output that turns the shown picture into `display` (64000
// palette indices) and records it as shown. A changed layout, or a `shown`
// that was forgotten, rewrites every cell. Leaves the colours set.
void encode_picture(const uint8_t* display, const PictureLayout& layout, const TtyDrawing& drawing,
                    ShownPicture& shown, std::string& out);

// The rows of the text screen a terminal must have to show all of it: down
// to its last row that is not blank, or to the cursor's row if lower. (An
// 80 x 24 terminal shows every screen that leaves the last row empty.)
int text_rows_needed(const TextScreen& screen);

// Appends the text screen's first `rows` rows (80 columns at the top left, in
// the terminal's own colours) where they differ from `shown` (which then
// holds them), then places the cursor where the program left it and shows it.
void encode_text_screen(const TextScreen& screen, int rows, const TtyDrawing& drawing,
                        std::vector<std::string>& shown, std::string& out);

// The "too small" message for a terminal of columns x rows, which needs
// need_columns x need_rows for `what`: the longest wording whose words,
// wrapped to the width, fit in the terminal; the shortest says no more than
// the size needed, cut to what there is.
std::vector<std::string> too_small_message(const std::string& what, int need_columns, int need_rows,
                                           int columns, int rows);

// Appends message lines from the top left (plain ASCII).
void encode_message(const std::vector<std::string>& lines, const TtyControls& controls, std::string& out);

// Cursor to a 0-based cell.
void append_cursor_to(const TtyControls& controls, int row, int column, std::string& out);

}  // namespace rv
