// frontends.h - the factories of the front ends
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "pc/frontend.h"

namespace rv {

// How the window enlarges the screen (--scale).
enum class WindowScale { SHARP, INTEGER, NEAREST };

struct FrontendOptions {
    std::string keys_path;    // --keys=FILE ("-" standard input), headless
    std::string dump_dir;     // --dump=DIR, headless
    bool overwrite = false;   // --overwrite: an earlier run's frames in dump_dir go
    bool vsync = false;       // --vsync, window
    WindowScale scale = WindowScale::SHARP;  // --scale, window
    bool fullscreen = false;  // --fullscreen, window
    int window_width = 0;     // --window=WxH, window (0: 960 x 720)
    int window_height = 0;
    bool shot_4x3 = true;     // --shot-4x3: a saved picture gets its 1600x1200 companion
    // Ctrl+F5 in the window: starts or finishes a capture file; gives whether
    // one is being written now, and what to tell the user.
    std::function<bool(std::string& message)> toggle_capture;
    bool capturing = false;  // a capture is written from the start (--capture)
};

// A front end that shows a few words of the run's state beside its own (the
// window, in its title): a replay's frame and rate. "" takes them away.
class StatusView {
public:
    virtual ~StatusView() = default;
    virtual void show_status(const std::string& words) = 0;
};

// Each returns nullptr and sets error when it cannot run here (no display, no
// terminal, unreadable script...). error is one line, without the program name.
std::unique_ptr<Frontend> make_headless_frontend(const FrontendOptions& options, std::string& error);
std::unique_ptr<Frontend> make_sdl_frontend(const FrontendOptions& options, std::string& error);
std::unique_ptr<Frontend> make_tty_frontend(const FrontendOptions& options, std::string& error);

// Whether a window or a terminal can be had, for --video=auto. why_not:
// one line, when not ("" when no display is named at all).
bool sdl_display_available(std::string& why_not);
// why_not: one line, when not.
bool tty_available(std::string& why_not);

}  // namespace rv
