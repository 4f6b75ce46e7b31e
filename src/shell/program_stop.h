// program_stop.h - a step of the program (its start-up, a frame, its end)
// run so that a stop out of it ends the run the same way in every driver
#pragma once

#include <functional>
#include <string>

namespace rv {

// What the program exits with when something no stop of its own foresaw (a
// C++ exception) ends it.
constexpr int EXIT_INTERNAL = 1;

enum class StopKind {
    NONE,           // the step returned
    RUNTIME_ERROR,  // a fatal stop of the run time (RuntimeError)
    PROGRAM_EXIT,   // a stop request, or no extended memory (ProgramExit)
    INTERNAL,       // any other exception
};

struct ProgramStop {
    StopKind kind = StopKind::NONE;
    int code = 0;  // the exit code the stop gives
    // RUNTIME_ERROR: the run time's line, ending CR LF as it writes it;
    // PROGRAM_EXIT: its message (may be empty); INTERNAL: the exception's text.
    std::string text;
};

// Runs step. A stop out of it releases what the program holds
// (release_program_resources) and is described; a step that returns gives
// StopKind::NONE.
ProgramStop run_guarded(const std::function<void()>& step);

}  // namespace rv
