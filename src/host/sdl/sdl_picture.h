// sdl_picture.h - saving the picture on screen (Print Screen, F12)
#pragma once

#include <string>

#include "pc/pc.h"

namespace rv {

// Claims the first free name roomview-NNNN.png (4 digits or more) in dir, from
// number `next` on, by creating it empty, so that no existing file is ever
// written over; with_4x3, its companion roomview-NNNN-4x3.png must be free
// too and is claimed with it. `next` moves past the number taken. "" and
// error on failure.
std::string claim_picture_name(const std::string& dir, int& next, std::string& error,
                               bool with_4x3 = false);

// The companion's name of a picture's: roomview-0001.png, roomview-0001-4x3.png.
std::string picture_4x3_path(const std::string& path);

// Saves display memory of the graphics mode as a 320 x 200 indexed PNG with
// the default palette and 4:3 pixels, under the next free name in dir, and
// with_4x3 the picture as seen beside it (1600 x 1200, square pixels); gives
// the exact picture's name, or "" and error (nothing left behind).
std::string save_display_picture(const Pc& pc, const std::string& dir, int& next,
                                 std::string& error, bool with_4x3 = false);

}  // namespace rv
