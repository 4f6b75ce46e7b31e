// tty_picture.cpp - half-block pictures and text rows as terminal output
#include "host/tty/tty_picture.h"

#include <algorithm>
#include <cstring>

#include "pc/cp437.h"

namespace rv {

namespace {

constexpr const char* UPPER_HALF_BLOCK = "\xE2\x96\x80";  // U+2580
constexpr int XTERM_CUBE_LEVELS[6] = {0, 95, 135, 175, 215, 255};

uint16_t cell_of(const uint8_t* display, const PictureLayout& l, int x, int y)
{
    int sx = sample_column(x, l.columns);
    uint8_t upper = display[sample_row(2 * y, l.rows) * PICTURE_WIDTH + sx];
    uint8_t lower = display[sample_row(2 * y + 1, l.rows) * PICTURE_WIDTH + sx];
    return uint16_t(upper << 8 | lower);
}

// The colours the terminal is drawing with; -1 when not known.
struct Pen {
    int foreground = -1;
    int background = -1;
};

void append_cell(uint16_t cell, const PaletteCodes& codes, Pen& pen, std::string& out)
{
    int upper = cell >> 8, lower = cell & 0xFF;
    // A cell of one colour is a blank on that background: the foreground
    // does not matter and need not be set.
    bool blank = upper == lower;
    bool set_fg = !blank && pen.foreground != upper;
    bool set_bg = pen.background != lower;
    if (set_fg || set_bg) {
        out += "\x1b[";
        if (set_fg) out += codes.foreground[upper];
        if (set_fg && set_bg) out += ';';
        if (set_bg) out += codes.background[lower];
        out += 'm';
    }
    if (set_fg) pen.foreground = upper;
    if (set_bg) pen.background = lower;
    out += blank ? " " : UPPER_HALF_BLOCK;
}

int squared_distance(int r, int g, int b, uint8_t index)
{
    int dr = r - xterm_colour_rgb(index, 0);
    int dg = g - xterm_colour_rgb(index, 1);
    int db = b - xterm_colour_rgb(index, 2);
    return dr * dr + dg * dg + db * db;
}

}  // namespace

PictureLayout picture_layout(int terminal_columns, int terminal_rows)
{
    PictureLayout l;
    if (terminal_columns < MIN_PICTURE_COLUMNS || terminal_rows < MIN_PICTURE_ROWS) return l;
    int w = std::min(terminal_columns, MAX_PICTURE_COLUMNS);
    int h = std::min(terminal_rows, MAX_PICTURE_ROWS);
    // 4:3 in square half-cells: columns = 4/3 of 2 * rows, rounded to nearest.
    if (w * 3 >= h * 8) {
        l.rows = h;
        l.columns = (16 * h + 3) / 6;
    } else {
        l.columns = w;
        l.rows = (6 * w + 8) / 16;
    }
    l.fits = true;
    l.column = (terminal_columns - l.columns) / 2;
    l.row = (terminal_rows - l.rows) / 2;
    return l;
}

// Each cell shows the pixel under its centre.
int sample_column(int c, int columns) { return (2 * c + 1) * PICTURE_WIDTH / (2 * columns); }
int sample_row(int h, int rows) { return (2 * h + 1) * PICTURE_HEIGHT / (4 * rows); }

ColourDepth colour_depth_from_env(const char* colorterm)
{
    if (colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
        return ColourDepth::TRUECOLOUR;
    return ColourDepth::XTERM_256;
}

uint8_t xterm_colour_rgb(uint8_t index, int channel)
{
    if (index >= 232) return uint8_t(8 + 10 * (index - 232));
    if (index < 16) return 0;  // not used: every terminal sets them its own way
    int i = index - 16;
    int level = channel == 0 ? i / 36 : channel == 1 ? i / 6 % 6 : i % 6;
    return uint8_t(XTERM_CUBE_LEVELS[level]);
}

uint8_t nearest_xterm_colour(uint8_t r, uint8_t g, uint8_t b)
{
    uint8_t best = 16;
    int best_distance = squared_distance(r, g, b, best);
    for (int i = 17; i < 256; ++i) {
        int d = squared_distance(r, g, b, uint8_t(i));
        if (d < best_distance) best = uint8_t(i), best_distance = d;
    }
    return best;
}

PaletteCodes palette_codes(ColourDepth depth)
{
    uint8_t rgb[256][3];
    default_palette_rgb(rgb);
    PaletteCodes codes;
    for (int i = 0; i < 256; ++i) {
        std::string colour;
        if (depth == ColourDepth::TRUECOLOUR)
            colour = "2;" + std::to_string(rgb[i][0]) + ';' + std::to_string(rgb[i][1]) + ';' +
                     std::to_string(rgb[i][2]);
        else
            colour = "5;" + std::to_string(nearest_xterm_colour(rgb[i][0], rgb[i][1], rgb[i][2]));
        codes.foreground[i] = "38;" + colour;
        codes.background[i] = "48;" + colour;
    }
    return codes;
}

void append_cursor_to(int row, int column, std::string& out)
{
    out += "\x1b[";
    out += std::to_string(row + 1);
    out += ';';
    out += std::to_string(column + 1);
    out += 'H';
}

void encode_picture(const uint8_t* display, const PictureLayout& layout, const PaletteCodes& codes,
                    ShownPicture& shown, std::string& out)
{
    size_t cell_count = size_t(layout.columns) * size_t(layout.rows);
    if (!(shown.layout == layout) || shown.cells.size() != cell_count) {
        shown.layout = layout;
        shown.cells.assign(cell_count, ShownPicture::UNKNOWN);
    }
    Pen pen;
    int cursor_row = -1, cursor_column = -1;  // where the next glyph would go
    for (int y = 0; y < layout.rows; ++y) {
        for (int x = 0; x < layout.columns; ++x) {
            uint16_t cell = cell_of(display, layout, x, y);
            uint32_t& was = shown.cells[size_t(y) * size_t(layout.columns) + size_t(x)];
            if (was == cell) continue;
            was = cell;
            int row = layout.row + y, column = layout.column + x;
            if (row != cursor_row || column != cursor_column) append_cursor_to(row, column, out);
            append_cell(cell, codes, pen, out);
            cursor_row = row;
            cursor_column = column + 1;
        }
    }
}

int text_rows_needed(const TextScreen& screen)
{
    int needed = screen.cursor_row + 1;
    for (int r = TEXT_ROWS - 1; r >= needed; --r)
        for (int c = 0; c < TEXT_COLUMNS; ++c)
            if (screen.cells[r][c] != 0x20) return r + 1;
    return needed;
}

void encode_text_screen(const TextScreen& screen, int rows, std::vector<std::string>& shown, std::string& out)
{
    rows = std::clamp(rows, 0, TEXT_ROWS);
    shown.resize(size_t(rows));
    bool colours_reset = false;
    for (int r = 0; r < rows; ++r) {
        std::string row = cp437_to_utf8(screen.cells[r], TEXT_COLUMNS);
        if (row == shown[r]) continue;
        if (!colours_reset) out += "\x1b[0m";
        colours_reset = true;
        append_cursor_to(r, 0, out);
        out += row;
        shown[r] = std::move(row);
    }
    append_cursor_to(screen.cursor_row, screen.cursor_column, out);
    out += "\x1b[?25h";
}

void encode_message(const std::string& message, int terminal_columns, std::string& out)
{
    out += "\x1b[0m";
    append_cursor_to(0, 0, out);
    out.append(message, 0, size_t(std::max(terminal_columns, 0)));
}

}  // namespace rv
