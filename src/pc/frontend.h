// frontend.h - what a front end (window, terminal, headless) provides
//
// The core never does I/O: it drives the emulated PC of pc.h, and the PC tells
// the front end what became visible and asks it for input and the time. A front
// end may block only in wait_input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rv {

struct Pc;

struct TimeOfDay {
    uint8_t hour, minute, second, hundredths;
};

class Frontend {
public:
    virtual ~Frontend() = default;

    // The video mode was set (3 or 0x13); the screen is cleared.
    virtual void mode_set(const Pc& pc) = 0;
    // Text was written or the text screen cleared (text mode only).
    virtual void text_changed(const Pc& pc) = 0;
    // The frame loop's block copy rewrote display memory.
    virtual void frame_shown(const Pc& pc) = 0;
    // Moves pending input into pc.keyboard; never blocks.
    virtual void poll_input(Pc& pc) = 0;
    // Called by a key wait while the keyboard buffer is empty: blocks until
    // input may have arrived (a front end with nothing more to give types a key
    // or ends the run).
    virtual void wait_input(Pc& pc) = 0;
    virtual TimeOfDay time_of_day() = 0;
    // The run is over (normal end or fatal stop): give the terminal or window
    // back. Called once, before the error line or the report reaches stdout.
    virtual void shut_down() {}
    // Whether the final text screen was already written to stdout, so the
    // entry need not repeat the report line there.
    virtual bool shows_text_on_stdout() const { return false; }
    // The text for standard output (the report, an error line), given in
    // UTF-8, as this front end's user reads it.
    virtual std::string text_for_stdout(const std::string& utf8) const { return utf8; }
};

}  // namespace rv
