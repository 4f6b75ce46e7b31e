// scripted_frontend.h - a front end for tests: key lines typed as the headless
// front end types them, a settable clock, frames kept in memory, call counters
//
// Line 0 is typed at the first key wait (the help screen; an empty line types
// Enter), line k after frame k is shown (it reaches the keyboard buffer at the
// next poll, as a real keyboard would). When the lines run out and the last one
// was not Escape alone, Escape alone is typed. Every later key wait (the final
// one) types final_key, which the program leaves unread.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "pc/frontend.h"
#include "pc/pc.h"

namespace rv::test {

using KeyLine = std::vector<uint8_t>;
using Frame = std::array<uint8_t, SCREEN_BYTES>;

struct ScriptedFrontend : Frontend {
    // --- the script ---
    std::vector<KeyLine> lines;
    bool escape_when_done = true;  // type Escape alone once the lines run out
    uint8_t final_key = 13;        // typed at every key wait after the first
    // Safety net for a faulty program: beyond this many frames shown, or this
    // many key waits, the run ends with ProgramExit{RUNAWAY_EXIT}.
    static constexpr int RUNAWAY_EXIT = 124;
    int frame_limit = 10000;
    int wait_limit = 100;

    // --- the clock: queued readings first, then `time` for ever ---
    TimeOfDay time{12, 0, 0, 0};
    std::deque<TimeOfDay> time_queue;

    // --- what was seen ---
    bool capture_frames = true;
    std::vector<Frame> frames;                    // display memory at each frame shown
    std::vector<uint8_t> modes;                   // every mode set, in order
    std::vector<TextScreen> screens_at_wait;      // text screen at each key wait
    std::function<void(const Pc&)> on_frame;      // called at each frame shown

    // --- call counters ---
    int mode_set_calls = 0;
    int text_changed_calls = 0;
    int frame_shown_calls = 0;
    int poll_input_calls = 0;
    int wait_input_calls = 0;
    int time_calls = 0;
    int shut_down_calls = 0;

    // Bytes typed since the last poll, not yet in the keyboard buffer.
    KeyLine staged;
    size_t next_line = 0;       // index of the next line to type
    bool escape_typed = false;  // the closing Escape alone was typed

    ScriptedFrontend() = default;
    explicit ScriptedFrontend(std::vector<KeyLine> script) : lines(std::move(script)) {}

    // Appends a line of bytes, e.g. add_line({0, 72}) for the up arrow.
    ScriptedFrontend& add_line(std::initializer_list<uint8_t> bytes) {
        lines.emplace_back(bytes);
        return *this;
    }

    void mode_set(const Pc& pc) override {
        ++mode_set_calls;
        modes.push_back(pc.video_mode);
    }

    void text_changed(const Pc&) override { ++text_changed_calls; }

    void frame_shown(const Pc& pc) override {
        ++frame_shown_calls;
        if (frame_shown_calls > frame_limit) throw ProgramExit{RUNAWAY_EXIT};
        if (capture_frames) frames.push_back(pc.display);
        if (on_frame) on_frame(pc);
        stage_next_line();
    }

    void poll_input(Pc& pc) override {
        ++poll_input_calls;
        for (uint8_t b : staged) pc.keyboard.push(b);
        staged.clear();
    }

    void wait_input(Pc& pc) override {
        ++wait_input_calls;
        if (wait_input_calls > wait_limit) throw ProgramExit{RUNAWAY_EXIT};
        screens_at_wait.push_back(pc.text);
        if (frame_shown_calls == 0 && next_line == 0) {
            KeyLine first = lines.empty() ? KeyLine{} : lines[0];
            next_line = 1;
            if (first.empty()) first.push_back(13);
            for (uint8_t b : first) pc.keyboard.push(b);
        } else {
            pc.keyboard.push(final_key);
        }
    }

    TimeOfDay time_of_day() override {
        ++time_calls;
        if (!time_queue.empty()) {
            TimeOfDay t = time_queue.front();
            time_queue.pop_front();
            return t;
        }
        return time;
    }

    void shut_down() override { ++shut_down_calls; }

    // The text screen's row as a string of its code page 437 bytes, trailing
    // blanks kept.
    static std::string row_text(const TextScreen& screen, int row) {
        return std::string(reinterpret_cast<const char*>(screen.cells[row]), TEXT_COLUMNS);
    }

private:
    static bool is_escape_alone(const KeyLine& line) { return line.size() == 1 && line[0] == 27; }

    void stage_next_line() {
        if (next_line < lines.size()) {
            const KeyLine& line = lines[next_line++];
            staged.insert(staged.end(), line.begin(), line.end());
            return;
        }
        if (!escape_when_done || escape_typed) return;
        if (!lines.empty() && next_line == lines.size() && is_escape_alone(lines.back()) &&
            lines.size() > 1)
            return;
        escape_typed = true;
        staged.push_back(27);
    }
};

}  // namespace rv::test
