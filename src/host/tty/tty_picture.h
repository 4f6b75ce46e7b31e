// tty_picture.h - the 320 x 200 picture and the text screen as terminal output
//
// The picture is drawn with upper half blocks, two pixel rows per cell (the
// upper pixel in the foreground colour, the lower in the background), scaled
// by nearest sampling to the largest size that keeps the 4:3 shape of the
// original screen (a cell taken as twice as tall as wide), and centred. Only
// the cells that changed since the previous picture are written again.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace rv {

constexpr int PICTURE_WIDTH = 320;
constexpr int PICTURE_HEIGHT = 200;
// Below this a picture is no longer recognisable; a message is shown instead.
constexpr int MIN_PICTURE_COLUMNS = 40;
constexpr int MIN_PICTURE_ROWS = 15;
// Beyond this the picture would only repeat columns.
constexpr int MAX_PICTURE_COLUMNS = 320;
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

enum class ColourDepth { TRUECOLOUR, XTERM_256 };

// COLORTERM says whether the terminal takes 24-bit colours.
ColourDepth colour_depth_from_env(const char* colorterm);

// The nearest colour (squared distance in RGB) of the xterm 256-colour
// palette's fixed part, indices 16 to 255: the 6 x 6 x 6 cube and the greys.
// The first 16 are left out because every terminal sets them its own way.
uint8_t nearest_xterm_colour(uint8_t r, uint8_t g, uint8_t b);
uint8_t xterm_colour_rgb(uint8_t index, int channel);

// The SGR parameters that select each of the 256 palette colours, as
// foreground ("38;...") and as background ("48;...").
struct PaletteCodes {
    std::array<std::string, 256> foreground;
    std::array<std::string, 256> background;
};
PaletteCodes palette_codes(ColourDepth depth);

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
void encode_picture(const uint8_t* display, const PictureLayout& layout, const PaletteCodes& codes,
                    ShownPicture& shown, std::string& out);

// The rows of the text screen a terminal must have to show all of it: down
// to its last row that is not blank, or to the cursor's row if lower. (An
// 80 x 24 terminal shows every screen that leaves the last row empty.)
int text_rows_needed(const TextScreen& screen);

// Appends the text screen's first `rows` rows (80 columns at the top left, in
// the terminal's own colours) where they differ from `shown` (which then
// holds them), then places the cursor where the program left it and shows it.
void encode_text_screen(const TextScreen& screen, int rows, std::vector<std::string>& shown, std::string& out);

// Appends a one-line message at the top left, cut to the terminal's width.
void encode_message(const std::string& message, int terminal_columns, std::string& out);

// Cursor to a 0-based cell.
void append_cursor_to(int row, int column, std::string& out);

}  // namespace rv
