// replay_controls.cpp - the replay's keys
#include "host/replay/replay_controls.h"

#include "pc/key_codes.h"

namespace rv {

// Turns key bytes into changes of a ReplayState that the caller keeps between calls. The rate keys
// go through the two clamping functions, while pending steps and the changed flag stay set for the
// caller to use up.
int faster_rate(int rate)
{
    if (rate == REPLAY_RATE_MAX) return rate;
    return rate * 2 > REPLAY_MOST_RATE ? REPLAY_MOST_RATE : rate * 2;
}

int slower_rate(int rate)
{
    if (rate == REPLAY_RATE_MAX) return 2 * REPLAY_DEFAULT_RATE;
    // Halving drops the fraction, so 35 gives 17; 1 would give 0, which means REPLAY_RATE_MAX,
    // were it not held at the least rate.
    return rate / 2 < REPLAY_LEAST_RATE ? REPLAY_LEAST_RATE : rate / 2;
}

void apply_replay_keys(const uint8_t* bytes, size_t n, ReplayState& state)
{
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = bytes[i];
        if (c == 0) {
            if (i + 1 < n && bytes[i + 1] == SCAN_RIGHT && state.paused) ++state.steps;
            ++i;  // the scan code belongs to the 0
            continue;
        }
        switch (c) {
        case KEY_SPACE:
            state.paused = !state.paused;
            // Steps still pending are dropped, so none carry over into a later pause.
            state.steps = 0;
            state.changed = true;
            break;
        case '.':
            if (!state.paused) state.changed = true;
            state.paused = true;
            ++state.steps;
            break;
        case '+':
            state.rate = faster_rate(state.rate);
            state.changed = true;
            break;
        case '-':
            state.rate = slower_rate(state.rate);
            state.changed = true;
            break;
        case KEY_ESCAPE: state.escape = true; break;
        default: break;
        }
    }
}

}  // namespace rv
