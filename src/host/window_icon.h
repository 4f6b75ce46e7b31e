// window_icon.h - the program's icon: the room seen down its length
//
// The window sets it at its own size; the installed icons are the same
// picture at the desktop's usual sizes.
#pragma once

#include <cstdlib>

namespace rv {

constexpr int WINDOW_ICON_SIZE = 32;

// The default-palette colour of the icon's pixel (x, y), 0 <= x, y < 32: the
// brown back wall in the middle, the checked floor and ceiling above and below
// it, the blue side walls left and right, white edges between them.
inline int window_icon_colour(int x, int y)
{
    constexpr int BLUE = 1, GREEN = 2, BROWN = 6, EDGE = 15;
    constexpr int INNER = 10;  // the back wall spans INNER .. WINDOW_ICON_SIZE - 1 - INNER
    const int dx = 2 * x - (WINDOW_ICON_SIZE - 1), dy = 2 * y - (WINDOW_ICON_SIZE - 1);  // from the centre, doubled
    const int inner = WINDOW_ICON_SIZE - 1 - 2 * INNER;
    const bool checked = ((x / 4) + (y / 3)) % 2 == 0;
    if (std::abs(dx) <= inner && std::abs(dy) <= inner) return BROWN;
    if (std::abs(dx) == std::abs(dy)) return EDGE;
    if (std::abs(dy) > std::abs(dx)) return checked ? GREEN : BLUE;
    return BLUE;
}

}  // namespace rv
