// program.h - the program: help screen, set-up, frame loop, report, shutdown
#pragma once

#include "platform/pc.h"

namespace rv {

constexpr int EXIT_NO_COPROCESSOR = 255;
// The extended-memory block of the depth buffer could not be had; the run
// stops before the first frame, in text mode.
constexpr int EXIT_NO_EXTENDED_MEMORY = 3;

// Runs the whole program on the current Pc and gives its exit code. A fatal
// stop (RuntimeError) propagates to the caller, which prints the error line;
// so does ProgramExit (a stop request, or no extended memory, with a message).
// Without the working precision the message is left on the text screen and
// EXIT_NO_COPROCESSOR returned.
int run_program();

// Frees whatever run_program still holds after a fatal stop (the block of
// extended memory, the heap blocks); safe to call more than once.
void release_program_resources();

// Whether the report line is on the text screen: a run ended at the final key
// wait (window closed) still leaves the rate to be told.
bool report_written();

}  // namespace rv
