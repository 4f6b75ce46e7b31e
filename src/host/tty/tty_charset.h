// tty_charset.h - the text screen's characters in the terminal's own
// character set
//
// The locale's character set (LC_CTYPE of the environment) decides what the
// terminal gets: UTF-8 as it is, any other set through iconv, with
// transliteration ("à" becomes "a" in ASCII) where it has no equivalent and
// "?" where not even that exists. Every code page 437 byte is converted once,
// when the charset is opened.
#pragma once

#include <array>
#include <string>

namespace rv {

struct TtyCharset {
    std::string codeset;  // as the locale names it: "UTF-8", "ANSI_X3.4-1968"...
    bool utf8 = true;
    // Each code page 437 byte as one character of the set.
    std::array<std::string, 256> cp437;
    // The upper half block in the set, "" when the set has none.
    std::string upper_half_block;
};

// The character set of the environment's locale (LC_ALL, LC_CTYPE, LANG).
std::string environment_codeset();

// Builds the tables for `codeset`; an unknown set is taken as ASCII.
TtyCharset open_tty_charset(const std::string& codeset);

// UTF-8 text in the set, transliterated where needed (line ends kept).
std::string utf8_to_charset(const TtyCharset& charset, const std::string& utf8);

}  // namespace rv
