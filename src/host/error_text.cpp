// error_text.cpp - escaping and shortening user text for error lines
#include "host/error_text.h"

namespace rv {

namespace {

// Copies at most the given number of bytes, turning each unprintable one into a four-character
// escape, so a newline becomes \x0a. The two public functions differ only in whether bytes from
// 0x80 up are kept.
std::string escaped(std::string_view text, size_t most, bool keep_non_ascii)
{
    static const char HEX[] = "0123456789abcdef";
    const bool cut = text.size() > most;
    if (cut) text = text.substr(0, most);
    std::string out;
    // Room for the dots; escapes may still make it grow.
    out.reserve(text.size() + 3);
    for (unsigned char c : text) {
        if ((c >= 0x20 && c < 0x7F) || (keep_non_ascii && c >= 0x80)) {
            out += char(c);
        } else {
            out += "\\x";
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    if (cut) out += "...";
    return out;
}

}  // namespace

std::string error_text(std::string_view text, size_t most) { return escaped(text, most, false); }

std::string error_line_text(std::string_view text, size_t most) { return escaped(text, most, true); }

}  // namespace rv
