// script_feed.h - a key script's lines as the run asks for them
//
// Line 1 at the help screen (empty or missing: Enter), line k+1 after frame
// k. A line that cannot be read or is bad ends the run (exit 2); a pipe that
// has not given its line yet is waited for, a stop asked for meanwhile ending
// the run.
#pragma once

#include <memory>

#include "host/key_script.h"

namespace rv {

class ScriptFeed {
public:
    explicit ScriptFeed(std::unique_ptr<KeyScriptReader> reader) : reader_(std::move(reader)) {}

    // The keys typed at the help screen.
    KeyLine help_line();
    // The next frame's line into keys; false when the lines have run out.
    bool frame_line(KeyLine& keys);
    // Once the lines have run out: whether Escape must still be typed to end
    // the frame loop (not when the last frame line already was Escape alone),
    // true only once.
    bool take_closing_escape();

private:
    bool next_line(KeyLine& keys);

    std::unique_ptr<KeyScriptReader> reader_;
    size_t lines_read_ = 0;
    bool ended_ = false;
    bool last_line_was_escape_ = false;
    bool escape_taken_ = false;
};

}  // namespace rv
