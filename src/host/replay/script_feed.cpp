// script_feed.cpp - the script reader's answers as the run's keys
#include "host/replay/script_feed.h"

#include "pc/key_codes.h"
#include "pc/pc.h"

namespace rv {

namespace {

constexpr int EXIT_BAD_SCRIPT = 2;

}  // namespace

bool ScriptFeed::next_line(KeyLine& keys)
{
    keys.clear();
    if (!reader_ || ended_) return false;
    std::string error;
    for (;;) {
        switch (reader_->next(keys, error)) {
        case KeyScriptReader::Next::LINE:
            ++lines_read_;
            last_line_was_escape_ = keys.size() == 1 && keys[0] == KEY_ESCAPE;  // no temporary line
            return true;
        case KeyScriptReader::Next::END: ended_ = true; return false;
        case KeyScriptReader::Next::FAILED: throw ProgramExit{EXIT_BAD_SCRIPT, error};
        case KeyScriptReader::Next::WAITING:
            // A pipe or device that has not given the whole line yet: a
            // stop asked for meanwhile (Ctrl+C, SIGTERM) ends the run now.
            if (const int code = stop_requested(); code >= 0) throw ProgramExit{code, {}};
            break;
        }
    }
}

KeyLine ScriptFeed::help_line()
{
    KeyLine keys;
    next_line(keys);
    if (keys.empty()) keys.push_back(KEY_ENTER);
    return keys;
}

bool ScriptFeed::frame_line(KeyLine& keys) { return next_line(keys); }

// Line 1 never ends the loop, so it does not count as the last frame line.
bool ScriptFeed::take_closing_escape()
{
    if (escape_taken_) return false;
    escape_taken_ = true;
    return !(lines_read_ > 1 && last_line_was_escape_);
}

}  // namespace rv
