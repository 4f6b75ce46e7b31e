// psf_font.cpp - reading the PSF1 console font
#include "host/screen/psf_font.h"

#include <cstdlib>

namespace rv {

// The font's bytes, generated at build time from the console font file.
extern const unsigned char CONSOLE_FONT_PSF[];
extern const size_t CONSOLE_FONT_PSF_SIZE;

namespace {

constexpr uint8_t PSF1_MAGIC0 = 0x36;
constexpr uint8_t PSF1_MAGIC1 = 0x04;
constexpr uint8_t PSF1_MODE512 = 0x01;
constexpr uint8_t PSF1_MODEHASTAB = 0x02;
constexpr uint16_t PSF1_SEPARATOR = 0xFFFF;
constexpr uint16_t PSF1_STARTSEQ = 0xFFFE;
constexpr size_t PSF1_HEADER_BYTES = 4;

// Low byte first, put together bytewise so that neither the host's byte order nor an odd address
// matters: 41h 00h gives 0x0041.
uint16_t read_le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

}  // namespace

bool psf_parse(const uint8_t* data, size_t size, PsfFont& font, std::string& error)
{
    // The size test comes first, so a buffer shorter than the header is never indexed.
    if (size < PSF1_HEADER_BYTES || data[0] != PSF1_MAGIC0 || data[1] != PSF1_MAGIC1) {
        error = "not a PSF1 font";
        return false;
    }
    const uint8_t mode = data[2];
    const int height = data[3];
    if (height == 0) {
        error = "PSF1 font with glyphs of no rows";
        return false;
    }
    const int count = (mode & PSF1_MODE512) ? 512 : 256;
    const size_t glyph_bytes = size_t(count) * size_t(height);
    // The header check above keeps this subtraction from wrapping below zero. With 256 glyphs of
    // 16 rows, 4096 bytes must follow the header.
    if (size - PSF1_HEADER_BYTES < glyph_bytes) {
        error = "PSF1 font cut short in its glyphs";
        return false;
    }
    // Clears any table left from an earlier parse; the failures above return with font untouched.
    font = PsfFont{};
    font.glyph_count = count;
    font.height = height;
    font.glyphs = data + PSF1_HEADER_BYTES;
    if (mode & PSF1_MODEHASTAB) {
        font.unicode_table = font.glyphs + glyph_bytes;
        // Whatever follows the glyphs counts as table, possibly zero bytes, in which case
        // psf_glyph_shows finds nothing.
        font.unicode_table_bytes = size - PSF1_HEADER_BYTES - glyph_bytes;
    }
    return true;
}

bool psf_glyph_shows(const PsfFont& font, int glyph, char32_t c)
{
    if (!font.unicode_table || glyph < 0 || glyph >= font.glyph_count) return false;
    // The lists vary in length and carry no index, so glyph's list is found by counting separators
    // from the start of the table.
    int current = 0;
    bool in_sequence = false;  // characters after 0xFFFE combine: no single glyph
    // Comparing i + 1 skips an odd last byte and stays correct for an empty table, where size - 1
    // would wrap.
    for (size_t i = 0; i + 1 < font.unicode_table_bytes; i += 2) {
        const uint16_t v = read_le16(font.unicode_table + i);
        if (v == PSF1_SEPARATOR) {
            if (current == glyph) return false;
            ++current;
            in_sequence = false;
        } else if (v == PSF1_STARTSEQ) {
            // Holds until the next separator, so a glyph's single characters match only ahead of
            // its first sequence.
            in_sequence = true;
        } else if (current == glyph && !in_sequence && char32_t(v) == c) {
            return true;
        }
    }
    return false;
}

const PsfFont& console_font()
{
    // Parsed once, on the first call; the glyph pointers stay good because the built-in array
    // lasts as long as the program.
    static const PsfFont font = [] {
        PsfFont f;
        std::string error;
        // The font is checked when it is built in; a failure here is a broken build.
        if (!psf_parse(CONSOLE_FONT_PSF, CONSOLE_FONT_PSF_SIZE, f, error)) std::abort();
        return f;
    }();
    return font;
}

}  // namespace rv
