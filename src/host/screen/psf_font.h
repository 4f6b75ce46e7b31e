// psf_font.h - the PSF1 bitmap console font the text screen is drawn with
//
// A PSF1 font is a 4-byte header (0x36 0x04, mode, bytes per glyph), 256 or
// 512 glyphs of one byte per row (bit 7 the leftmost dot), then, when mode bit
// 1 is set, a table giving for each glyph in turn the Unicode characters it
// shows, as 16-bit little-endian values, each glyph's list ended by 0xFFFF.
// The program carries one such font, in code page 437 order, built in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rv {

struct PsfFont {
    int glyph_count = 0;   // 256 or 512
    int height = 0;        // rows per glyph, one byte each (8 dots wide)
    const uint8_t* glyphs = nullptr;          // glyph_count * height bytes
    const uint8_t* unicode_table = nullptr;   // nullptr when the font has none
    size_t unicode_table_bytes = 0;
};

// Reads a PSF1 font held in memory; the font points into data, which must
// outlive it. false and error when data is no PSF1 font or is cut short.
bool psf_parse(const uint8_t* data, size_t size, PsfFont& font, std::string& error);

// Row `row` (0 = top) of glyph `glyph`: bit 7 is the leftmost dot.
inline uint8_t psf_row(const PsfFont& font, int glyph, int row)
{
    return font.glyphs[size_t(glyph) * size_t(font.height) + size_t(row)];
}

// Whether the font's Unicode table lists c for glyph (false without a table).
bool psf_glyph_shows(const PsfFont& font, int glyph, char32_t c);

// The built-in 8 x 16 console font, code page 437 order.
const PsfFont& console_font();

}  // namespace rv
