// text_screen.h - the 80 x 25 text screen as the VGA shows it
#pragma once

#include <cstdint>

#include "host/screen/psf_font.h"
#include "pc/pc.h"

namespace rv {

// The text's colour, the light grey of the default palette (attribute 07h),
// on black.
constexpr int TEXT_INK = 7;

// Text mode 3 on the VGA: cells of 9 x 16 dots, 720 x 400 in all, shown 4:3.
constexpr int TEXT_CELL_WIDTH = 9;
constexpr int TEXT_CELL_HEIGHT = 16;
constexpr int TEXT_PIXEL_WIDTH = TEXT_COLUMNS * TEXT_CELL_WIDTH;   // 720
constexpr int TEXT_PIXEL_HEIGHT = TEXT_ROWS * TEXT_CELL_HEIGHT;    // 400

// The ninth dot column of a cell repeats the eighth for the line-drawing
// characters C0h-DFh, so that their lines join; elsewhere it is blank.
inline bool extends_ninth_column(uint8_t character)
{
    return character >= 0xC0 && character <= 0xDF;
}

// Draws every cell of the screen in ink on paper into pixels (720 x 400,
// `pitch` pixels from one row to the next). The cursor is not drawn here.
void render_text_screen(const TextScreen& screen, const PsfFont& font, uint32_t ink,
                        uint32_t paper, uint32_t* pixels, int pitch);

}  // namespace rv
