// tty_windows.cpp - the Windows build has no terminal front end
//
// It draws through a terminal's terminfo entry and its POSIX line settings;
// a Windows console has neither. --video=tty is refused with one line, and
// --video=auto without a window says to run headless.
#include "host/frontends.h"

namespace rv {

namespace {

constexpr char NO_TERMINAL[] =
    "the terminal front end is not in the Windows build (use the window, or --video=none --keys=FILE)";

}  // namespace

std::unique_ptr<Frontend> make_tty_frontend(const FrontendOptions&, std::string& error)
{
    error = NO_TERMINAL;
    return nullptr;
}

bool tty_available(std::string& why_not)
{
    why_not = "no terminal front end in the Windows build";
    return false;
}

}  // namespace rv
