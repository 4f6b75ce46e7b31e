// tty_abilities.cpp - the terminal's abilities from terminfo and COLORTERM
#include "host/tty/tty_abilities.h"

#include <term.h>
#include <unistd.h>

#include <cstring>

namespace rv {

namespace {

std::string string_cap(const char* capname)
{
    char* s = tigetstr(capname);
    // (char*)-1: not a string capability; nullptr: absent.
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return "";
    // Padding ("$<5>") is for terminals of the serial-line age; the bytes
    // are written as they are, so it goes.
    std::string out;
    for (const char* p = s; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end) {
                p = end;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

std::string missing_for(const TermCaps& caps, const std::string& what)
{
    return "the terminal (TERM=" + caps.name + ") " + what;
}

bool is_linux_console(const std::string& name) { return name == "linux" || name.rfind("linux-", 0) == 0; }

}  // namespace

bool read_terminfo(const char* term, TermCaps& caps, std::string& error)
{
    if (term == nullptr || *term == '\0') {
        error = "TERM is not set, so the kind of terminal is not known";
        return false;
    }
    int status = 0;
    // STDERR_FILENO only gives the size, which is read elsewhere; with a
    // status to fill the library prints nothing.
    if (setupterm(term, STDERR_FILENO, &status) != 0) {
        error = std::string("TERM=") + term + " is not in the terminfo database";
        return false;
    }
    caps = TermCaps{};
    caps.name = term;
    caps.colors = tigetnum("colors");
    if (caps.colors < 0) caps.colors = -1;
    caps.setaf = string_cap("setaf");
    caps.setab = string_cap("setab");
    caps.cup = string_cap("cup");
    caps.clear = string_cap("clear");
    caps.smcup = string_cap("smcup");
    caps.rmcup = string_cap("rmcup");
    caps.civis = string_cap("civis");
    caps.cnorm = string_cap("cnorm");
    caps.sgr0 = string_cap("sgr0");
    caps.rmam = string_cap("rmam");
    caps.smam = string_cap("smam");
    del_curterm(cur_term);
    return true;
}

bool colorterm_says_truecolour(const char* colorterm)
{
    return colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
}

TtyOutput choose_tty_output(const TermCaps& caps, const char* colorterm)
{
    TtyOutput o;
    if (caps.cup.empty()) {
        o.missing = missing_for(caps, "cannot place the cursor");
        return o;
    }
    if (caps.clear.empty()) {
        o.missing = missing_for(caps, "cannot clear its screen");
        return o;
    }
    const bool indexed = !caps.setaf.empty() && !caps.setab.empty();
    // An entry of more than 256 colours (xterm-direct and its kind) takes
    // 24-bit colours: its setaf would read an index as red, green and blue.
    if (colorterm_says_truecolour(colorterm) || (indexed && caps.colors > 256)) o.depth = ColourDepth::TRUECOLOUR;
    else if (!indexed || caps.colors < 8) o.depth = ColourDepth::NONE;
    else if (is_linux_console(caps.name)) o.depth = ColourDepth::LINUX_CONSOLE;
    else if (caps.colors >= 256) o.depth = ColourDepth::COLOURS_256;
    else if (caps.colors >= 16) o.depth = ColourDepth::COLOURS_16;
    else o.depth = ColourDepth::COLOURS_8;
    if (o.depth == ColourDepth::NONE) {
        o.missing = missing_for(caps, "shows no colours");
        return o;
    }
    o.usable = true;
    o.foreground_template = caps.setaf;
    o.background_template = caps.setab;

    TtyControls& c = o.controls;
    c.move_cursor = caps.cup;
    c.clear = caps.clear;
    c.reset = caps.sgr0;
    c.hide_cursor = caps.civis;
    c.show_cursor = caps.cnorm;
    c.enter = caps.smcup + caps.rmam + caps.sgr0 + caps.clear;
    // Without an alternate screen the pictures are cleared away, so that the
    // report starts on an empty screen.
    c.leave = caps.sgr0 + caps.smam + caps.cnorm + (caps.rmcup.empty() ? caps.clear : caps.rmcup);
    return o;
}

std::string expand_template(const std::string& pattern, int p1, int p2)
{
    if (pattern.empty()) return "";
    const char* s = tiparm(pattern.c_str(), p1, p2);
    return s ? s : "";
}

}  // namespace rv
