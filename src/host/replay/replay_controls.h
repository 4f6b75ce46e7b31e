// replay_controls.h - what the keyboard does while a replay plays
//
// The keys never reach the program (the walk must not change); they steer the
// replay: Space pauses and resumes, '.' steps one frame (pausing first), the
// right arrow steps while paused, '+' and '-' double and halve the rate,
// Escape ends the run as the script's end would. Other keys do nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rv {

constexpr int REPLAY_RATE_MAX = 0;        // as fast as the frames come
constexpr int REPLAY_DEFAULT_RATE = 70;   // the 320 x 200 mode's refresh
constexpr int REPLAY_LEAST_RATE = 1;
constexpr int REPLAY_MOST_RATE = 4480;    // the default doubled six times

struct ReplayState {
    int rate = REPLAY_DEFAULT_RATE;  // frames per second, or REPLAY_RATE_MAX
    bool paused = false;
    int steps = 0;         // frames to show while paused
    bool escape = false;   // the user ended the run
    bool changed = false;  // something the status shows changed
};

// The bytes the keyboard gave (a character, or 0 then a scan code) applied to
// state; an extended key cut off at the end of bytes counts as nothing.
void apply_replay_keys(const uint8_t* bytes, size_t n, ReplayState& state);

// '+' from as fast as possible stays there; '-' from there falls to twice
// the default.
int faster_rate(int rate);
int slower_rate(int rate);

}  // namespace rv
