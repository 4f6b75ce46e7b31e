// frontends.h - the factories of the front ends
#pragma once

#include <memory>
#include <string>

#include "pc/frontend.h"

namespace rv {

struct FrontendOptions {
    std::string keys_path;    // --keys=FILE ("-" standard input), headless
    std::string dump_dir;     // --dump=DIR, headless
    bool vsync = false;       // --vsync, window
};

// Each returns nullptr and sets error when it cannot run here (no display, no
// terminal, unreadable script...). error is one line, without the program name.
std::unique_ptr<Frontend> make_headless_frontend(const FrontendOptions& options, std::string& error);
std::unique_ptr<Frontend> make_sdl_frontend(const FrontendOptions& options, std::string& error);
std::unique_ptr<Frontend> make_tty_frontend(const FrontendOptions& options, std::string& error);

// Whether a window or a terminal can be had, for --video=auto.
bool sdl_display_available();
// why_not: one line, when not.
bool tty_available(std::string& why_not);

}  // namespace rv
