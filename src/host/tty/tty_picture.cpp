// tty_picture.cpp - half-block pictures and text rows as terminal output
#include "host/tty/tty_picture.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "pc/cp437.h"

namespace rv {

namespace {

// Turns the PC's picture and text screen into terminal output, appended to a string that the
// caller writes out. The colour codes and glyphs are worked out once in make_tty_drawing and then
// looked up for each cell. A picture is first placed by picture_layout, then encode_picture
// samples one or two pixels per cell; text goes row by row. Both encoders compare with the
// caller's record of what is shown and send the differences, so that record must be cleared
// whenever the terminal is cleared. When the screen is too small, too_small_message and
// encode_message give a notice instead.
constexpr int XTERM_CUBE_LEVELS[6] = {0, 95, 135, 175, 215, 255};
// The PC's colour number (blue 1, red 4) as ANSI numbers it (red 1, blue 4).
constexpr uint8_t ANSI_OF_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Packs the upper pixel's palette number in the high byte and the lower one's in the low byte.
// Without a half block both bytes hold the same pixel, which append_cell then draws as a coloured
// blank.
uint16_t cell_of(const uint8_t* display, const PictureLayout& l, CellGlyphs glyphs, int x, int y)
{
    int sx = sample_column(x, l.columns);
    if (glyphs == CellGlyphs::SPACES) {
        uint8_t only = display[sample_cell_row(y, l.rows) * SCREEN_WIDTH + sx];
        return uint16_t(only << 8 | only);
    }
    uint8_t upper = display[sample_row(2 * y, l.rows) * SCREEN_WIDTH + sx];
    uint8_t lower = display[sample_row(2 * y + 1, l.rows) * SCREEN_WIDTH + sx];
    return uint16_t(upper << 8 | lower);
}

// The colours the terminal is drawing with; -1 when not known.
struct Pen {
    // No palette number is -1, so the first cell that needs a colour sends its code.
    int foreground = -1;
    int background = -1;
};

// Cell 0x0401 sets foreground 4 and background 1 and draws the half block; 0x0404 sets just
// background 4 and draws a space. The pen must match the terminal's real colours, or a needed code
// is left out.
void append_cell(uint16_t cell, const TtyDrawing& drawing, Pen& pen, std::string& out)
{
    int upper = cell >> 8, lower = cell & 0xFF;
    // A cell of one colour is a blank on that background: the foreground
    // does not matter and need not be set.
    bool blank = upper == lower;
    if (!blank && pen.foreground != upper) {
        out += drawing.codes.foreground[upper];
        pen.foreground = upper;
    }
    if (pen.background != lower) {
        out += drawing.codes.background[lower];
        pen.background = lower;
    }
    if (blank) out += ' ';
    else out += drawing.upper_half_block;
}

int squared_distance(int r, int g, int b, uint8_t index)
{
    int dr = r - xterm_colour_rgb(index, 0);
    int dg = g - xterm_colour_rgb(index, 1);
    int db = b - xterm_colour_rgb(index, 2);
    return dr * dr + dg * dg + db * db;
}

}  // namespace

// The result stays not fitting below the minimum size. Otherwise the tighter side decides: if no
// cap applies, 80 x 24 gives 240 >= 192, so 24 rows, (384 + 3) / 6 = 64 columns and a left margin
// of 8. With 60 x 24, 180 < 192 gives 60 columns and (360 + 8) / 16 = 23 rows. Rounding cannot
// push either side past the terminal.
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
int sample_column(int c, int columns) { return (2 * c + 1) * SCREEN_WIDTH / (2 * columns); }
// h counts half-cells, two to a row, hence 4 * rows where sample_cell_row divides by 2 * rows. For
// h below 2 * rows the result stays below SCREEN_HEIGHT.
int sample_row(int h, int rows) { return (2 * h + 1) * SCREEN_HEIGHT / (4 * rows); }
int sample_cell_row(int y, int rows) { return (2 * y + 1) * SCREEN_HEIGHT / (2 * rows); }

// The channel is 0 red, 1 green, 2 blue; the greys from 232 up ignore it. Index 196 gives i = 180,
// so levels 5, 0, 0 and the colour 255, 0, 0.
uint8_t xterm_colour_rgb(uint8_t index, int channel)
{
    if (index >= 232) return uint8_t(8 + 10 * (index - 232));
    if (index < 16) return 0;  // not used: every terminal sets them its own way
    int i = index - 16;
    int level = channel == 0 ? i / 36 : channel == 1 ? i / 6 % 6 : i % 6;
    return uint8_t(XTERM_CUBE_LEVELS[level]);
}

// The search starts at 16 because the first sixteen have no dependable colour. On a tie the lower
// index stays.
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

// Searches the first `count` PC colours, then renumbers the winner: PC 9 becomes ANSI_OF_PC[1] | 8
// = 12. The count must not exceed 16, since the renumbering keeps just the low four bits.
uint8_t nearest_ansi_colour(uint8_t r, uint8_t g, uint8_t b, int count)
{
    uint8_t rgb[256][3];
    default_palette_rgb(rgb);
    int best = 0, best_distance = 1 << 30;
    for (int pc = 0; pc < count; ++pc) {
        int dr = r - rgb[pc][0], dg = g - rgb[pc][1], db = b - rgb[pc][2];
        int d = dr * dr + dg * dg + db * db;
        if (d < best_distance) best = pc, best_distance = d;
    }
    return uint8_t(ANSI_OF_PC[best & 7] | (best & 8));
}

PaletteCodes palette_codes(const TtyOutput& output)
{
    uint8_t rgb[256][3];
    default_palette_rgb(rgb);
    PaletteCodes codes;
    for (int i = 0; i < 256; ++i) {
        const uint8_t r = rgb[i][0], g = rgb[i][1], b = rgb[i][2];
        std::string& fg = codes.foreground[size_t(i)];
        std::string& bg = codes.background[size_t(i)];
        switch (output.depth) {
        case ColourDepth::TRUECOLOUR: {
            const std::string colour = std::to_string(r) + ';' + std::to_string(g) + ';' + std::to_string(b);
            fg = "\x1b[38;2;" + colour + 'm';
            bg = "\x1b[48;2;" + colour + 'm';
            break;
        }
        case ColourDepth::COLOURS_256:
            fg = expand_template(output.foreground_template, nearest_xterm_colour(r, g, b));
            bg = expand_template(output.background_template, nearest_xterm_colour(r, g, b));
            break;
        case ColourDepth::COLOURS_16:
        case ColourDepth::COLOURS_8: {
            const int count = output.depth == ColourDepth::COLOURS_16 ? 16 : 8;
            fg = expand_template(output.foreground_template, nearest_ansi_colour(r, g, b, count));
            bg = expand_template(output.background_template, nearest_ansi_colour(r, g, b, count));
            break;
        }
        case ColourDepth::LINUX_CONSOLE: {
            // Its bright foregrounds are the eight with bold; its backgrounds
            // are the eight only.
            const uint8_t ansi = nearest_ansi_colour(r, g, b, 16);
            // Both branches state the weight, as bold left on from an earlier bright colour would
            // brighten a dark one.
            fg = std::string(ansi & 8 ? "\x1b[1m" : "\x1b[22m") + expand_template(output.foreground_template, ansi & 7);
            // Searched again among eight: dropping the bright bit from the 16-colour result would
            // give its dark partner, which need not be the nearest.
            bg = expand_template(output.background_template, nearest_ansi_colour(r, g, b, 8));
            break;
        }
        case ColourDepth::NONE: break;
        }
    }
    return codes;
}

TtyDrawing make_tty_drawing(const TtyOutput& output, const TtyCharset& charset)
{
    TtyDrawing d;
    d.codes = palette_codes(output);
    d.upper_half_block = charset.upper_half_block;
    d.glyphs = d.upper_half_block.empty() ? CellGlyphs::SPACES : CellGlyphs::HALF_BLOCKS;
    d.text = charset.cp437;
    d.controls = output.controls;
    return d;
}

void append_cursor_to(const TtyControls& controls, int row, int column, std::string& out)
{
    out += expand_template(controls.move_cursor, row, column);
}

// `shown` is updated as if `out` had already been written, so the caller must send all of it or
// forget `shown`.
void encode_picture(const uint8_t* display, const PictureLayout& layout, const TtyDrawing& drawing,
                    ShownPicture& shown, std::string& out)
{
    size_t cell_count = size_t(layout.columns) * size_t(layout.rows);
    // Also true after the caller emptied the cells; UNKNOWN then makes each cell count as changed.
    if (!(shown.layout == layout) || shown.cells.size() != cell_count) {
        shown.layout = layout;
        shown.cells.assign(cell_count, ShownPicture::UNKNOWN);
    }
    // A fresh pen for each call, because text, messages or resets may have changed the colours
    // since the last one.
    Pen pen;
    int cursor_row = -1, cursor_column = -1;  // where the next glyph would go
    for (int y = 0; y < layout.rows; ++y) {
        for (int x = 0; x < layout.columns; ++x) {
            uint16_t cell = cell_of(display, layout, drawing.glyphs, x, y);
            uint32_t& was = shown.cells[size_t(y) * size_t(layout.columns) + size_t(x)];
            if (was == cell) continue;
            was = cell;
            int row = layout.row + y, column = layout.column + x;
            // A glyph moves the cursor one column on, so a run of changed neighbours needs a
            // single move. A new row gets its own move, whatever the terminal does at its right
            // edge.
            if (row != cursor_row || column != cursor_column) append_cursor_to(drawing.controls, row, column, out);
            append_cell(cell, drawing, pen, out);
            cursor_row = row;
            cursor_column = column + 1;
        }
    }
}

// Counts up to the cursor's row or the last row with a non-space, whichever is lower on the
// screen: cursor in row 5 and text in row 10 give 11.
int text_rows_needed(const TextScreen& screen)
{
    int needed = screen.cursor_row + 1;
    for (int r = TEXT_ROWS - 1; r >= needed; --r)
        for (int c = 0; c < TEXT_COLUMNS; ++c)
            if (screen.cells[r][c] != 0x20) return r + 1;
    return needed;
}

void encode_text_screen(const TextScreen& screen, int rows, const TtyDrawing& drawing,
                        std::vector<std::string>& shown, std::string& out)
{
    rows = std::clamp(rows, 0, TEXT_ROWS);
    // Rows added here are empty strings, which differ from a drawn row and so get sent.
    shown.resize(size_t(rows));
    bool colours_reset = false;
    for (int r = 0; r < rows; ++r) {
        std::string row;
        for (int c = 0; c < TEXT_COLUMNS; ++c) row += drawing.text[screen.cells[r][c]];
        if (row == shown[size_t(r)]) continue;
        if (!colours_reset) out += drawing.controls.reset;
        colours_reset = true;
        append_cursor_to(drawing.controls, r, 0, out);
        out += row;
        shown[size_t(r)] = std::move(row);
    }
    // Sent even when no row changed, since the cursor may have moved alone. Its row must lie
    // within `rows`; draw_text checks this through text_rows_needed.
    append_cursor_to(drawing.controls, screen.cursor_row, screen.cursor_column, out);
    out += drawing.controls.show_cursor;
}

namespace {

// Words wrapped to `columns`; a word longer than that is cut into pieces.
std::vector<std::string> wrap_words(const std::string& text, int columns)
{
    std::vector<std::string> lines;
    if (columns <= 0) return lines;
    std::string line;
    size_t i = 0;
    while (i < text.size()) {
        size_t end = text.find(' ', i);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(i, end - i);
        i = end + 1;
        if (word.empty()) continue;
        if (!line.empty() && line.size() + 1 + word.size() <= size_t(columns)) {
            line += ' ' + word;
            continue;
        }
        if (!line.empty()) lines.push_back(line);
        // The last piece stays in `word` and starts the next line, where further words may join
        // it: "needed" at 4 columns gives "need", then "ed". Widths are counted in bytes, which
        // suits ASCII text.
        while (word.size() > size_t(columns)) {
            lines.push_back(word.substr(0, size_t(columns)));
            word.erase(0, size_t(columns));
        }
        line = word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

// Takes the first wording that fits the rows once wrapped. For "the picture" needing 80 x 25 on a
// 20 x 2 terminal, the first two wrap to 4 and 3 lines, and "Too small: 80 x 25 needed" fits in 2.
std::vector<std::string> too_small_message(const std::string& what, int need_columns, int need_rows,
                                           int columns, int rows)
{
    const std::string need = std::to_string(need_columns) + " x " + std::to_string(need_rows);
    const std::string here = std::to_string(columns) + " x " + std::to_string(rows);
    const std::string wordings[] = {
        "Terminal too small for " + what + ": " + need + " needed, " + here + " here",
        "Too small for " + what + ": " + need + " needed",
        "Too small: " + need + " needed",
        need + " needed",
        need,
        std::to_string(need_columns) + "x" + std::to_string(need_rows),
    };
    for (const std::string& w : wordings) {
        std::vector<std::string> lines = wrap_words(w, columns);
        // The last wording is shown whatever it takes, cut to the rows.
        if (int(lines.size()) <= rows || &w == &wordings[std::size(wordings) - 1]) {
            if (int(lines.size()) > rows) lines.resize(size_t(std::max(rows, 0)));
            return lines;
        }
    }
    // Not reached, as the last wording returns from within the loop; it gives the function a value
    // on every path.
    return {};
}

// Puts one line on each row from the top. It clears nothing itself, so the caller clears the
// screen first.
void encode_message(const std::vector<std::string>& lines, const TtyControls& controls, std::string& out)
{
    out += controls.reset;
    for (size_t r = 0; r < lines.size(); ++r) {
        append_cursor_to(controls, int(r), 0, out);
        out += lines[r];
    }
}

}  // namespace rv
