// text_screen.cpp - the 80 x 25 text screen as the VGA shows it
#include "host/screen/text_screen.h"

namespace rv {

namespace {

void render_cell(uint8_t character, const PsfFont& font, uint32_t ink, uint32_t paper,
                 uint32_t* cell, int pitch)
{
    const bool ninth = extends_ninth_column(character);
    for (int row = 0; row < TEXT_CELL_HEIGHT; ++row) {
        // Rows below a shorter font's glyphs come out as paper; a font taller than the cell loses
        // its lowest rows.
        const uint8_t bits = row < font.height ? psf_row(font, character, row) : 0;
        uint32_t* out = cell + size_t(row) * size_t(pitch);
        for (int dot = 0; dot < 8; ++dot) out[dot] = (bits & (0x80 >> dot)) ? ink : paper;
        // Bit 0 is the eighth dot, so a line reaching the right edge runs on into the next cell.
        out[8] = (ninth && (bits & 0x01)) ? ink : paper;
    }
}

}  // namespace

void render_text_screen(const TextScreen& screen, const PsfFont& font, uint32_t ink,
                        uint32_t paper, uint32_t* pixels, int pitch)
{
    for (int row = 0; row < TEXT_ROWS; ++row)
        for (int column = 0; column < TEXT_COLUMNS; ++column) {
            // The pitch counts pixels, not bytes: with a pitch of 720, row 1, column 2 starts at
            // 16 * 720 + 2 * 9 = 11538.
            uint32_t* cell = pixels + size_t(row) * TEXT_CELL_HEIGHT * size_t(pitch) +
                             size_t(column) * TEXT_CELL_WIDTH;
            render_cell(screen.cells[row][column], font, ink, paper, cell, pitch);
        }
}

}  // namespace rv
