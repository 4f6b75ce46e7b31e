// sdl_x11.cpp - noticing that the X display went away under the window
#include "host/sdl/sdl_x11.h"

#include <atomic>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <poll.h>
#include <sys/socket.h>
#endif

namespace rv {

namespace {

std::atomic<bool> gone{false};

#if defined(SDL_VIDEO_DRIVER_X11)
unsigned long watched = 0;
int connection = -1;  // the display's socket

// The connection is lost: Xlib calls this, then the exit handler below,
// which returns instead of exiting; later calls on the display fail quietly.
int on_io_error(Display*)
{
    gone.store(true);
    return 0;
}

void on_io_exit(Display*, void*) { gone.store(true); }

// An error about the window itself means it no longer exists; other errors
// are left unreported, as the display library would end the process on them.
int on_error(Display*, XErrorEvent* e)
{
    if ((e->error_code == BadWindow || e->error_code == BadDrawable) && e->resourceid == watched)
        gone.store(true);
    return 0;
}

// Whether the server has hung up, asked of the socket itself: Xlib would
// learn it only inside the next call that reads, which may be one made by
// the drawing libraries in the middle of a frame. Events waiting to be read
// leave the question to Xlib.
bool server_hung_up()
{
    if (connection < 0) return false;
    pollfd p{connection, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
    char byte;
    return (p.revents & POLLIN) && recv(connection, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}
#endif

}  // namespace

void watch_x11_window(SDL_Window* window)
{
    gone.store(false);
#if defined(SDL_VIDEO_DRIVER_X11)
    connection = -1;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    watched = info.info.x11.window;
    connection = ConnectionNumber(info.info.x11.display);
    XSetErrorHandler(on_error);
    XSetIOErrorHandler(on_io_error);
    XSetIOErrorExitHandler(info.info.x11.display, on_io_exit, nullptr);
    // Destruction from outside arrives as DestroyNotify, among the window
    // system's own events.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#else
    (void)window;
#endif
}

void x11_note_event(const SDL_SysWMmsg* message)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (message && message->subsystem == SDL_SYSWM_X11 && message->msg.x11.event.type == DestroyNotify &&
        message->msg.x11.event.xdestroywindow.window == watched)
        gone.store(true);
#else
    (void)message;
#endif
}

bool x11_window_gone()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!gone.load() && server_hung_up()) gone.store(true);
#endif
    return gone.load();
}

}  // namespace rv
