// sdl_picture.h - saving the picture on screen (Print Screen, F12)
#pragma once

#include <string>

#include "pc/pc.h"

namespace rv {

// Claims the first free name roomview-NNNN.png (4 digits or more) in dir, from
// number `next` on, by creating it empty, so that no existing file is ever
// written over; `next` moves past the name taken. "" and error on failure.
std::string claim_picture_name(const std::string& dir, int& next, std::string& error);

// Saves display memory of the graphics mode as a 320 x 200 indexed PNG with
// the default palette and 4:3 pixels, under the next free name in dir; gives
// the name, or "" and error (nothing left behind).
std::string save_display_picture(const Pc& pc, const std::string& dir, int& next,
                                 std::string& error);

}  // namespace rv
