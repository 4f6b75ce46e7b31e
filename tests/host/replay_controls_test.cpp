// The replay's keys: what each does to the pause, the steps and the rate.
#include <gtest/gtest.h>

#include <vector>

#include "host/replay/replay_controls.h"

namespace rv {
namespace {

// Runs one row of the table at a time: a pause and a rate to start from, the key bytes given in a
// single call, and the state expected afterwards. Extended keys are two bytes, 0 and a scan code,
// so {0, 77} is one key and {0, '.'} must not step.
struct Case {
    const char* what;
    bool paused_before;
    int rate_before;
    std::vector<uint8_t> keys;
    bool paused;
    int steps;
    int rate;
    bool escape;
};

TEST(ReplayControls, KeysSteerPauseStepsAndRate)
{
    const Case cases[] = {
        {"Space pauses", false, 70, {' '}, true, 0, 70, false},
        {"Space resumes", true, 70, {' '}, false, 0, 70, false},
        {"'.' pauses and steps one", false, 70, {'.'}, true, 1, 70, false},
        {"'.' steps again while paused", true, 70, {'.', '.'}, true, 2, 70, false},
        {"the right arrow steps while paused", true, 70, {0, 77}, true, 1, 70, false},
        {"the right arrow does nothing while playing", false, 70, {0, 77}, false, 0, 70, false},
        {"a scan code is not read as a character", true, 70, {0, '.'}, true, 0, 70, false},
        {"an extended key cut off counts as nothing", true, 70, {0}, true, 0, 70, false},
        {"'+' doubles", false, 70, {'+'}, false, 0, 140, false},
        {"'-' halves", false, 70, {'-'}, false, 0, 35, false},
        {"'-' stops at 1", false, 1, {'-'}, false, 0, 1, false},
        {"'+' stops at the most", false, REPLAY_MOST_RATE, {'+'}, false, 0, REPLAY_MOST_RATE, false},
        {"'+' keeps max", false, REPLAY_RATE_MAX, {'+'}, false, 0, REPLAY_RATE_MAX, false},
        {"'-' from max gives twice the default", false, REPLAY_RATE_MAX, {'-'}, false, 0, 140, false},
        {"Escape ends", true, 70, {27}, true, 0, 70, true},
        {"other keys do nothing", false, 70, {'f', 0, 72, 13}, false, 0, 70, false},
        {"Space drops the steps not yet shown", true, 70, {'.', ' '}, false, 0, 70, false},
    };
    for (const Case& c : cases) {
        ReplayState s;
        s.paused = c.paused_before;
        s.rate = c.rate_before;
        // The keys act in order on the same state. For {'.', ' '} the first adds a step, then
        // Space resumes play and sets the steps back to 0.
        apply_replay_keys(c.keys.data(), c.keys.size(), s);
        EXPECT_EQ(s.paused, c.paused) << c.what;
        EXPECT_EQ(s.steps, c.steps) << c.what;
        // Rates double or halve between 1 and REPLAY_MOST_RATE. REPLAY_RATE_MAX stands apart: '+'
        // leaves it, and '-' goes to 140, twice the default of 70.
        EXPECT_EQ(s.rate, c.rate) << c.what;
        EXPECT_EQ(s.escape, c.escape) << c.what;
    }
}

}  // namespace
}  // namespace rv
