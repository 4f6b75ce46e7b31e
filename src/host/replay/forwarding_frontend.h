// forwarding_frontend.h - a front end that hands every call to another, for
// the layers that add to a front end (a replay, a capture) without knowing it
#pragma once

#include <memory>
#include <string>

#include "pc/frontend.h"

namespace rv {

class ForwardingFrontend : public Frontend {
public:
    explicit ForwardingFrontend(std::unique_ptr<Frontend> inner) : inner_(std::move(inner)) {}

    void mode_set(const Pc& pc) override { inner_->mode_set(pc); }
    void text_changed(const Pc& pc) override { inner_->text_changed(pc); }
    void frame_shown(const Pc& pc) override { inner_->frame_shown(pc); }
    void poll_input(Pc& pc) override { inner_->poll_input(pc); }
    void wait_input(Pc& pc) override { inner_->wait_input(pc); }
    TimeOfDay time_of_day() override { return inner_->time_of_day(); }
    void shut_down() override { inner_->shut_down(); }
    bool shows_text_on_stdout() const override { return inner_->shows_text_on_stdout(); }
    std::string text_for_stdout(const std::string& utf8) const override { return inner_->text_for_stdout(utf8); }

protected:
    Frontend& inner() { return *inner_; }

private:
    std::unique_ptr<Frontend> inner_;
};

}  // namespace rv
