// The built-in console font and the PSF1 reader.
#include <gtest/gtest.h>

#include <vector>

#include "host/screen/psf_font.h"
#include "pc/cp437.h"

namespace rv {
namespace {

// Checks the console's built-in font and the reader that turns PSF1 bytes into a PsfFont. The
// first two tests take console_font() and compare its Unicode table and glyph rows with code page
// 437. The other two build font files in memory with font_bytes, hand them to psf_parse, and look
// at either the refusal and its message or the glyphs and table that come out. Glyph rows are read
// through psf_row and the table through psf_glyph_shows.
TEST(PsfFont, BuiltInFontIsEightBySixteenInCodePage437Order)
{
    const PsfFont& font = console_font();
    ASSERT_GE(font.glyph_count, 256);
    EXPECT_EQ(font.height, 16);
    ASSERT_NE(font.unicode_table, nullptr);
    // The font's own table says which character each glyph shows; the byte
    // typed or written must be the glyph shown.
    for (int b = 1; b < 256; ++b) {
        SCOPED_TRACE(b);
        EXPECT_TRUE(psf_glyph_shows(font, b, cp437_to_unicode(uint8_t(b))));
    }
    EXPECT_TRUE(psf_glyph_shows(font, 0x82, U'é'));
    EXPECT_FALSE(psf_glyph_shows(font, 0x82, U'e'));
}

TEST(PsfFont, BuiltInGlyphsHaveTheirShapes)
{
    const PsfFont& font = console_font();
    int lit_rows_a = 0;
    for (int row = 0; row < 16; ++row) {
        EXPECT_EQ(psf_row(font, ' ', row), 0) << row;
        EXPECT_EQ(psf_row(font, 0xDB, row), 0xFF) << row;  // full block
        lit_rows_a += psf_row(font, 'A', row) != 0;
    }
    // Row 0 of the A must also differ from row 8, so a glyph made of one repeated row fails even
    // when enough of its rows are lit.
    EXPECT_GE(lit_rows_a, 7);
    EXPECT_NE(psf_row(font, 'A', 0), psf_row(font, 'A', 8));
}

// Builds a PSF1 file: two magic bytes, mode, height, then one byte per glyph row. Row byte i holds
// i * 7 modulo 256, so a reader that is off by one row returns a different value. The extra bytes
// are zeros after the glyphs.
std::vector<uint8_t> font_bytes(uint8_t mode, uint8_t height, size_t glyphs, size_t extra = 0)
{
    std::vector<uint8_t> v{0x36, 0x04, mode, height};
    for (size_t i = 0; i < glyphs * height; ++i) v.push_back(uint8_t(i * 7));
    v.resize(v.size() + extra, 0);
    return v;
}

TEST(PsfFont, RefusesWhatIsNoWholeFont)
{
    // The cut fonts are short by a known amount: 255 glyphs of 16 rows give 4080 bytes where 256
    // need 4096, and mode 1 announces 512 glyphs of 8 rows, 4096 bytes, where 2048 follow.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"header cut", {0x36, 0x04, 0x00}},
        {"wrong magic", {0x72, 0xB5, 0x4A, 0x86, 0, 0, 0, 0}},
        {"no rows", font_bytes(0, 0, 256)},
        {"glyphs cut", font_bytes(0, 16, 255)},
        {"512 announced, 256 there", font_bytes(1, 8, 256)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PsfFont font;
        std::string error;
        EXPECT_FALSE(psf_parse(c.bytes.data(), c.bytes.size(), font, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(PsfFont, ReadsGlyphsAndTheUnicodeTable)
{
    std::vector<uint8_t> bytes = font_bytes(0x03, 2, 512);  // 512 glyphs with a table
    // Glyph 0 shows U+0041 and U+0391; glyph 1 shows the sequence e + U+0301
    // only (not e alone); glyph 2 shows U+00E9.
    const uint16_t table[] = {0x0041, 0x0391, 0xFFFF, 0xFFFE, 0x0065, 0x0301, 0xFFFF, 0x00E9, 0xFFFF};
    // Table entries are 16 bits, low byte first. FFFFh ends the list of one glyph and FFFEh starts
    // a sequence within it. The table stops after glyph 2, so glyph 3 shows nothing.
    for (uint16_t v : table) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    PsfFont font;
    std::string error;
    ASSERT_TRUE(psf_parse(bytes.data(), bytes.size(), font, error)) << error;
    EXPECT_EQ(font.glyph_count, 512);
    EXPECT_EQ(font.height, 2);
    EXPECT_EQ(psf_row(font, 0, 1), 7);
    // Glyph 511, row 1 is row byte 511 * 2 + 1 = 1023, and 1023 * 7 = 7161 leaves 249 in a byte.
    EXPECT_EQ(psf_row(font, 511, 1), uint8_t(1023 * 7));
    EXPECT_TRUE(psf_glyph_shows(font, 0, U'A'));
    EXPECT_TRUE(psf_glyph_shows(font, 0, U'Α'));
    EXPECT_FALSE(psf_glyph_shows(font, 1, U'A'));
    EXPECT_FALSE(psf_glyph_shows(font, 1, U'e'));
    EXPECT_TRUE(psf_glyph_shows(font, 2, U'é'));
    EXPECT_FALSE(psf_glyph_shows(font, 3, U'é'));

    // The same font object is parsed into again, so the null table below also shows that nothing
    // stays behind from the font before.
    const std::vector<uint8_t> plain = font_bytes(0x00, 16, 256);
    ASSERT_TRUE(psf_parse(plain.data(), plain.size(), font, error));
    EXPECT_EQ(font.glyph_count, 256);
    EXPECT_EQ(font.unicode_table, nullptr);
    EXPECT_FALSE(psf_glyph_shows(font, 0x41, U'A'));
}

}  // namespace
}  // namespace rv
