// sdl_x11.h - noticing that the X display went away under the window
//
// Xlib's own handlers print several lines and end the process with exit 1
// when the connection to the X server breaks or the window is destroyed from
// outside. These handlers only take note, so that the front end ends the run
// its own way. Nothing is done where the window is not on X11.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

namespace rv {

// Watches the display and the window of `window` (when it is an X11 one).
void watch_x11_window(SDL_Window* window);
// Takes note of the window system's own event (SDL_SYSWMEVENT), which tells
// of a window destroyed from outside.
void x11_note_event(const SDL_SysWMmsg* message);
// Whether the connection broke or the watched window was destroyed. Asked
// before anything is drawn: the software GL rasteriser queries the window's
// size as it draws and uses the answer unchecked, so over a connection that
// has just broken it renders into a buffer of a made-up size and the process
// dies; a server that has hung up is seen here first.
bool x11_window_gone();

}  // namespace rv
