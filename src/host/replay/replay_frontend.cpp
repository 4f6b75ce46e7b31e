// replay_frontend.cpp - pacing the replay and reading its keys
#include "host/replay/replay_frontend.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "host/frontends.h"
#include "host/replay/forwarding_frontend.h"
#include "host/replay/replay_controls.h"
#include "host/replay/script_feed.h"
#include "pc/key_codes.h"
#include "pc/pc.h"

namespace rv {

namespace {

using Clock = std::chrono::steady_clock;

// While waiting for a tick or paused, the window is looked at this often.
constexpr auto POLL_PERIOD = std::chrono::milliseconds(5);
// The frame number in the status is brought up to date this often at most
// (and at once when the replay pauses, steps or changes its rate).
constexpr auto STATUS_PERIOD = std::chrono::milliseconds(100);

class ReplayFrontend final : public ForwardingFrontend {
public:
    ReplayFrontend(std::unique_ptr<Frontend> inner, std::unique_ptr<KeyScriptReader> script,
                   const ReplayOptions& options)
        : ForwardingFrontend(std::move(inner)), feed_(std::move(script)), then_escape_(options.then_escape)
    {
        state_.rate = options.rate;
        status_ = dynamic_cast<StatusView*>(&this->inner());
    }

    void frame_shown(const Pc& pc) override
    {
        inner().frame_shown(pc);
        ++frames_;
        if (!replaying_) return;
        // A paused replay names the frame it holds at once.
        show_status(state_.paused);
        // The frame stays on screen for its tick (or while paused); the
        // keyboard is seen to meanwhile.
        hold(pc_current());
        if (state_.escape) {
            staged_ = KeyLine{KEY_ESCAPE};
            hand_over();
            return;
        }
        KeyLine line;
        if (feed_.frame_line(line)) staged_ = line;
        else {
            if (then_escape_ && feed_.take_closing_escape()) staged_ = KeyLine{KEY_ESCAPE};
            hand_over();
        }
    }

    // The frame loop is over (the report's text screen): whatever the script
    // still holds is not typed, and the report's key is the user's.
    void mode_set(const Pc& pc) override
    {
        inner().mode_set(pc);
        if (frames_ > 0 && pc.video_mode != VIDEO_MODE_GRAPHICS && replaying_) hand_over();
    }

    void poll_input(Pc& pc) override
    {
        if (!replaying_) {
            if (!staged_.empty()) push_staged(pc);
            inner().poll_input(pc);
            return;
        }
        // Only while the program has taken every byte of the script so far:
        // whatever the front end gives then is the user's.
        if (pc.keyboard.empty()) take_controls(pc);
        push_staged(pc);
    }

    void wait_input(Pc& pc) override
    {
        if (!replaying_ || help_typed_) {
            inner().wait_input(pc);
            return;
        }
        // The help screen, for one tick, then line 1.
        show_status(true);
        hold(pc);
        help_typed_ = true;
        staged_ = feed_.help_line();
        push_staged(pc);
    }

private:
    void push_staged(Pc& pc)
    {
        for (uint8_t b : staged_) pc.keyboard.push(b);
        staged_.clear();
    }

    // What the front end has from the user, as replay controls.
    void take_controls(Pc& pc)
    {
        inner().poll_input(pc);
        keys_.clear();
        while (!pc.keyboard.empty()) keys_.push_back(pc.keyboard.pop());
        apply_replay_keys(keys_.data(), keys_.size(), state_);
        if (state_.changed) {
            state_.changed = false;
            show_status(true);
        }
    }

    Clock::duration period() const
    {
        if (state_.rate == REPLAY_RATE_MAX) return Clock::duration::zero();
        return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / state_.rate;
    }

    void hold(Pc& pc)
    {
        bool was_paused = false;
        for (;;) {
            take_controls(pc);
            if (state_.escape || stop_requested() >= 0) return;
            if (state_.paused) {
                was_paused = true;
                if (state_.steps > 0) {
                    --state_.steps;
                    break;
                }
                std::this_thread::sleep_for(POLL_PERIOD);
                continue;
            }
            const Clock::time_point now = Clock::now();
            if (state_.rate == REPLAY_RATE_MAX || now >= due_) break;
            const Clock::duration left = due_ - now;
            std::this_thread::sleep_for(left < POLL_PERIOD ? left : Clock::duration(POLL_PERIOD));
        }
        // The next frame's tick; a replay that fell behind (or was paused)
        // starts counting again from now rather than rushing to catch up.
        const Clock::time_point now = Clock::now();
        due_ = (was_paused || due_ + period() < now) ? now + period() : due_ + period();
    }

    void hand_over()
    {
        replaying_ = false;
        if (status_) status_->show_status("");
    }

    void show_status(bool now)
    {
        if (!status_) return;
        const Clock::time_point t = Clock::now();
        if (!now && t - status_shown_ < STATUS_PERIOD) return;
        status_shown_ = t;
        char words[64];
        if (state_.paused) std::snprintf(words, sizeof words, "replay frame %d paused", frames_);
        else if (state_.rate == REPLAY_RATE_MAX) std::snprintf(words, sizeof words, "replay frame %d at max", frames_);
        else std::snprintf(words, sizeof words, "replay frame %d at %d/s", frames_, state_.rate);
        status_->show_status(words);
    }

    ScriptFeed feed_;
    bool then_escape_;
    StatusView* status_ = nullptr;
    ReplayState state_;
    bool replaying_ = true;
    bool help_typed_ = false;
    KeyLine staged_;
    std::vector<uint8_t> keys_;
    int frames_ = 0;
    Clock::time_point due_ = Clock::now();
    Clock::time_point status_shown_{};
};

}  // namespace

std::unique_ptr<Frontend> make_replay_frontend(std::unique_ptr<Frontend> inner,
                                               std::unique_ptr<KeyScriptReader> script,
                                               const ReplayOptions& options)
{
    return std::make_unique<ReplayFrontend>(std::move(inner), std::move(script), options);
}

}  // namespace rv
