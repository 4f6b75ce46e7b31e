// cp437.cpp - code page 437 to Unicode, as the PC's character generator shows
// every byte (control codes included, as glyphs)
#include "pc/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace rv {

namespace {

// 0x00 draws nothing, like the blank; 0x01-0x1F and 0x7F are the glyphs the
// text screen shows for them.
constexpr char32_t LOW_GLYPHS[32] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

// Indexed by byte - 0x80, sixteen entries to each marked row: byte 0x9B is entry 11 of the 0x90
// row, U+00A2. No character appears twice, so the reverse lookup has one answer for each.
constexpr char32_t HIGH_GLYPHS[128] = {
    // 0x80
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    // 0x90
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    // 0xA0
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // 0xB0
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    // 0xC0
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    // 0xD0
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // 0xE0
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    // 0xF0
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

// Code page 437 bytes 20h-FFh (7Fh aside) by the Unicode character they show.
using ReverseTable = std::array<std::pair<char32_t, uint8_t>, 0xE0 - 1>;

// Built from the forward mapping on the first call and kept for the rest of the run, so the two
// directions cannot disagree.
const ReverseTable& reverse_table()
{
    static const ReverseTable table = [] {
        ReverseTable t{};
        size_t n = 0;
        // The counter is an int because a uint8_t would wrap after 0xFF and the loop would never
        // end. The 224 bytes less 7Fh fill the table's 223 entries exactly.
        for (int b = 0x20; b <= 0xFF; ++b)
            if (b != 0x7F) t[n++] = {cp437_to_unicode(uint8_t(b)), uint8_t(b)};
        // Pairs compare by character first, the order the binary search in unicode_to_cp437
        // depends on.
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}

}  // namespace

char32_t cp437_to_unicode(uint8_t byte)
{
    if (byte < 0x20) return LOW_GLYPHS[byte];
    if (byte == 0x7F) return U'\u2302';
    if (byte < 0x80) return char32_t(byte);
    return HIGH_GLYPHS[byte - 0x80];
}

uint8_t unicode_to_cp437(char32_t c)
{
    const ReverseTable& t = reverse_table();
    // Paired with 0, the lowest byte, the key sorts no later than the entry for c, so the search
    // cannot step past it.
    const auto it = std::lower_bound(t.begin(), t.end(), std::pair<char32_t, uint8_t>{c, 0});
    // 0 is free to mean "none" because the table's bytes start at 0x20. U+00E9 gives 0x82, while
    // U+263A, the glyph of byte 0x01, gives 0.
    return (it != t.end() && it->first == c) ? it->second : 0;
}

void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+2588 becomes E2 96 88: the top four bits go into the lead byte, then six bits into
        // each following one.
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string cp437_to_utf8(const uint8_t* bytes, size_t n)
{
    std::string out;
    // One byte per character is only the minimum; glyphs outside ASCII take two or three, and the
    // string grows for them.
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) append_utf8(out, cp437_to_unicode(bytes[i]));
    return out;
}

// c may already be overwritten when the result is false, so use it only after true.
bool utf8_single_character(std::string_view text, char32_t& c)
{
    if (text.empty()) return false;
    const auto lead = uint8_t(text[0]);
    size_t length;
    char32_t least;
    if (lead < 0x80) {
        length = 1, least = 0, c = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, least = 0x80, c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, least = 0x800, c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, least = 0x10000, c = lead & 0x07;
    } else {
        return false;
    }
    // Refuses both a cut-off character and trailing text, and keeps the loop's reads inside text.
    if (text.size() != length) return false;
    for (size_t i = 1; i < length; ++i) {
        const auto b = uint8_t(text[i]);
        if ((b & 0xC0) != 0x80) return false;
        c = (c << 6) | (b & 0x3F);
    }
    // E0 80 80 decodes to 0, below its least of 0x800, and is refused as overlong; F4 90 80 80
    // gives 0x110000, past the last code point.
    return c >= least && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

}  // namespace rv
