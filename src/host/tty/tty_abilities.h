// tty_abilities.h - what the terminal can do, from its terminfo entry and the
// environment, and the control sequences the front end draws with
//
// Nothing here guesses from the terminal's name except the Linux console,
// whose bright colours come through bold. Reading the entry (read_terminfo)
// is the only part that touches the terminfo database; choosing from it
// (choose_tty_output) is pure, so that tables of entries can check it.
#pragma once

#include <string>

namespace rv {

// The capabilities of one terminfo entry the front end uses, under their
// terminfo names, as stored there (templates not yet expanded); "" where the
// entry has none.
struct TermCaps {
    std::string name;   // the TERM value
    int colors = -1;    // -1 when the entry does not say
    std::string setaf;  // set foreground colour
    std::string setab;  // set background colour
    std::string cup;    // cursor to row, column
    std::string clear;  // clear the screen, cursor home
    std::string smcup;  // enter the alternate screen
    std::string rmcup;  // leave it
    std::string civis;  // hide the cursor
    std::string cnorm;  // show it
    std::string sgr0;   // all attributes off
    std::string rmam;   // no automatic margins (no wrap)
    std::string smam;   // wrap again
};

// Looks TERM up in the terminfo database; false with the reason (not set,
// not known) when there is no entry.
bool read_terminfo(const char* term, TermCaps& caps, std::string& error);

enum class ColourDepth {
    TRUECOLOUR,     // 24-bit colour by "38;2;r;g;b"
    COLOURS_256,    // the 256 indexed colours, of which 16-255 are fixed
    COLOURS_16,     // the 8 ANSI colours and their bright forms
    COLOURS_8,      // the 8 ANSI colours only
    LINUX_CONSOLE,  // 16 foreground colours (bright through bold), 8 background
    NONE,
};

// What the pictures are drawn with: upper half blocks give two pixel rows a
// cell; where the character set has no such block, coloured spaces give one.
enum class CellGlyphs { HALF_BLOCKS, SPACES };

// Every sequence the front end writes, spelled for this terminal.
struct TtyControls {
    std::string move_cursor = "\x1b[%i%p1%d;%p2%dH";  // terminfo template: row, column
    std::string clear = "\x1b[H\x1b[2J";
    std::string reset = "\x1b[0m";
    std::string hide_cursor = "\x1b[?25l";
    std::string show_cursor = "\x1b[?25h";
    // Entering: alternate screen, no wrap, colours reset, cleared; leaving
    // undoes it in the reverse order.
    std::string enter = "\x1b[?1049h\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
    std::string leave = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
};

struct TtyOutput {
    bool usable = false;
    std::string missing;   // when not usable: what the terminal lacks, one line
    ColourDepth depth = ColourDepth::NONE;
    TtyControls controls;
    // Templates for the indexed colours (setaf, setab); xterm's by default.
    std::string foreground_template = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
    std::string background_template = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
};

// Whether COLORTERM says the terminal takes 24-bit colours.
bool colorterm_says_truecolour(const char* colorterm);

// The colours and sequences for this entry and COLORTERM. A terminal that
// cannot place the cursor, clear the screen or show 8 colours is not usable.
TtyOutput choose_tty_output(const TermCaps& caps, const char* colorterm);

// Expands a terminfo template with up to two numbers (libtinfo's tiparm).
std::string expand_template(const std::string& pattern, int p1, int p2 = 0);

}  // namespace rv
