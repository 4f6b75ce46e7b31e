// replay_frontend.h - a key script replayed in a window or a terminal
//
// The script types the keys, one line per keyboard read as headless does,
// one frame per tick of the rate; the front end's own keyboard steers the
// replay (replay_controls.h) and never reaches the program. When the lines
// run out the live keyboard takes over from that frame on, or, with
// then_escape, Escape is typed as headless does.
#pragma once

#include <memory>

#include "host/key_script.h"
#include "pc/frontend.h"

namespace rv {

struct ReplayOptions {
    int rate = 70;             // frames per second; 0: as fast as they come
    bool then_escape = false;  // --then=escape
};

std::unique_ptr<Frontend> make_replay_frontend(std::unique_ptr<Frontend> inner,
                                               std::unique_ptr<KeyScriptReader> script,
                                               const ReplayOptions& options);

}  // namespace rv
