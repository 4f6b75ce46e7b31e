// The terminal's abilities: real terminfo entries, and what is drawn with them.
#include <gtest/gtest.h>

#include <string>

#include "host/tty/tty_abilities.h"

namespace rv {
namespace {

// Reads entries from the terminfo database with read_terminfo and checks what choose_tty_output
// makes of them: the colour depth, the control strings, and the reason when a terminal cannot be
// used. COLORTERM is passed as an argument, so the result does not depend on the environment the
// tests run in. The entries named here must be installed, since most of the tests stop when one
// cannot be read.
TEST(TtyAbilities, ColoursFromTheEntryAndColorterm)
{
    struct Case {
        const char* term;
        const char* colorterm;
        ColourDepth depth;
    };
    // Only "truecolor" and "24bit" raise the depth; another value, an empty one or none at all
    // leaves what the entry says.
    const Case cases[] = {
        {"xterm-256color", nullptr, ColourDepth::COLOURS_256},
        {"xterm-256color", "truecolor", ColourDepth::TRUECOLOUR},
        {"xterm-256color", "24bit", ColourDepth::TRUECOLOUR},
        {"xterm-256color", "yes", ColourDepth::COLOURS_256},
        {"tmux-256color", "", ColourDepth::COLOURS_256},
        {"rxvt-unicode-256color", nullptr, ColourDepth::COLOURS_256},
        {"xterm", nullptr, ColourDepth::COLOURS_8},
        {"screen", nullptr, ColourDepth::COLOURS_8},
        {"linux", nullptr, ColourDepth::LINUX_CONSOLE},
        {"vt100", nullptr, ColourDepth::NONE},
        {"vt100", "truecolor", ColourDepth::TRUECOLOUR},  // COLORTERM is the terminal's own word
    };
    for (const Case& c : cases) {
        TermCaps caps;
        std::string error;
        ASSERT_TRUE(read_terminfo(c.term, caps, error)) << c.term << ": " << error;
        const TtyOutput o = choose_tty_output(caps, c.colorterm);
        EXPECT_EQ(o.depth, c.depth) << c.term << " COLORTERM=" << (c.colorterm ? c.colorterm : "(unset)");
        // All these entries can place the cursor, so colour alone decides whether the output is
        // usable.
        EXPECT_EQ(o.usable, c.depth != ColourDepth::NONE) << c.term;
    }
}

TEST(TtyAbilities, DirectColourEntriesTakeTwentyFourBits)
{
    TermCaps caps;
    std::string error;
    ASSERT_TRUE(read_terminfo("xterm-256color", caps, error)) << error;
    // Turns the entry just read into a direct-colour one by hand, so the test needs no such entry
    // in the database. Its other capabilities stay as they were.
    caps.name = "xterm-direct";
    caps.colors = 0x1000000;
    // Numbers below 8 give the short form, so 1 becomes ESC[31m. Larger ones are split into red,
    // green and blue bytes: 0x123456 gives ESC[38:2::18:52:86m.
    caps.setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e38:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%d%;m";
    EXPECT_EQ(choose_tty_output(caps, nullptr).depth, ColourDepth::TRUECOLOUR);
    caps.setaf.clear();  // colours named but no way to set them
    EXPECT_EQ(choose_tty_output(caps, nullptr).depth, ColourDepth::NONE);
}

TEST(TtyAbilities, SequencesAsTheEntrySpellsThem)
{
    struct Case {
        const char* term;
        // The texts are compared whole, so the order of the parts counts as well as their
        // presence.
        std::string enter, leave, hide, cursor_5_7;
    };
    // On the way in, the alternate screen comes first, so that the reset and clear after it act
    // there and not on the user's own screen. On the way out, attributes, margins and cursor are
    // restored before the alternate screen is left.
    const Case cases[] = {
        {"xterm-256color", "\x1b[?1049h\x1b[22;0;0t\x1b[?7l\x1b(B\x1b[m\x1b[H\x1b[2J",
         "\x1b(B\x1b[m\x1b[?7h\x1b[?12l\x1b[?25h\x1b[?1049l\x1b[23;0;0t", "\x1b[?25l", "\x1b[6;8H"},
        // No alternate screen: the pictures are cleared on the way out.
        {"linux", "\x1b[?7l\x1b[m\x0f\x1b[H\x1b[J", "\x1b[m\x0f\x1b[?7h\x1b[?25h\x1b[?0c\x1b[H\x1b[J",
         "\x1b[?25l\x1b[?1c", "\x1b[6;8H"},
        // No automatic-margin controls in the entry: none written.
        {"screen", "\x1b[?1049h\x1b[m\x0f\x1b[H\x1b[J", "\x1b[m\x0f\x1b[34h\x1b[?25h\x1b[?1049l", "\x1b[?25l",
         "\x1b[6;8H"},
    };
    for (const Case& c : cases) {
        TermCaps caps;
        std::string error;
        ASSERT_TRUE(read_terminfo(c.term, caps, error)) << error;
        const TtyOutput o = choose_tty_output(caps, nullptr);
        ASSERT_TRUE(o.usable) << c.term;
        EXPECT_EQ(o.controls.enter, c.enter) << c.term;
        EXPECT_EQ(o.controls.leave, c.leave) << c.term;
        EXPECT_EQ(o.controls.hide_cursor, c.hide) << c.term;
        // The template takes row and column from 0, while the terminal counts from 1: row 5,
        // column 7 is sent as 6;8.
        EXPECT_EQ(expand_template(o.controls.move_cursor, 5, 7), c.cursor_5_7) << c.term;
    }
}

// A terminfo entry can hold marks such as "$<50>", which ask the writer for a delay in
// milliseconds. They are instructions, not bytes for the terminal, and would appear as text if
// they were sent.
TEST(TtyAbilities, PaddingIsLeftOut)
{
    TermCaps caps;
    std::string error;
    ASSERT_TRUE(read_terminfo("vt100", caps, error)) << error;
    EXPECT_EQ(caps.clear, "\x1b[H\x1b[J");  // "$<50>" in the entry
    EXPECT_EQ(expand_template(caps.cup, 0, 0), "\x1b[1;1H");
}

TEST(TtyAbilities, WhatIsMissingIsSaid)
{
    struct Case {
        const char* term;  // nullptr: unset
        const char* says;
    };
    const Case cases[] = {
        {nullptr, "TERM is not set"},
        {"", "TERM is not set"},
        {"no-such-terminal", "TERM=no-such-terminal is not in the terminfo database"},
        {"dumb", "the terminal (TERM=dumb) cannot place the cursor"},
        {"vt100", "the terminal (TERM=vt100) shows no colours"},
    };
    for (const Case& c : cases) {
        TermCaps caps;
        std::string error;
        // The reason can come from either step. When the entry cannot be read, the error has to
        // begin with the expected words and may go on after them; when it can, the missing text
        // must match exactly.
        if (!read_terminfo(c.term, caps, error)) {
            EXPECT_EQ(error.find(c.says), 0u) << error;
            continue;
        }
        const TtyOutput o = choose_tty_output(caps, nullptr);
        EXPECT_FALSE(o.usable) << c.term;
        EXPECT_EQ(o.missing, c.says);
    }
}

}  // namespace
}  // namespace rv
