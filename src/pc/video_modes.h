// video_modes.h - the PC's two video modes and their sizes
//
// The one place that defines the graphics screen's size: display memory, the
// program's back buffer, the depth buffer's entries and every front end's
// picture are all this many pixels.
#pragma once

#include <cstdint>

namespace rv {

// The 80 x 25 text mode.
constexpr uint8_t VIDEO_MODE_TEXT = 0x03;
constexpr int TEXT_COLUMNS = 80;
constexpr int TEXT_ROWS = 25;

// The 320 x 200 graphics mode in 256 colours: one palette index per pixel,
// pixel (x, y) at byte y*320 + x.
constexpr uint8_t VIDEO_MODE_GRAPHICS = 0x13;
constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 200;
constexpr int SCREEN_BYTES = SCREEN_WIDTH * SCREEN_HEIGHT;

}  // namespace rv
