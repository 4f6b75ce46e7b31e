// sdl_x11_none.cpp - a build whose windows are never on X11 (Windows)
//
// There the window system does not end the process when the window goes: a
// window closed from outside reaches the front end as SDL_QUIT.
#include "host/sdl/sdl_x11.h"

namespace rv {

void watch_x11_window(SDL_Window*) {}
void x11_note_event(const SDL_SysWMmsg*) {}
bool x11_window_gone() { return false; }

}  // namespace rv
