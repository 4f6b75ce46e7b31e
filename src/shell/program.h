// program.h - the program: help screen, set-up, frame loop, report, shutdown
#pragma once

#include "platform/pc.h"

namespace rv {

// Runs the whole program on the current Pc and gives its exit code. A fatal
// stop (RuntimeError) propagates to the caller, which prints the error line.
int run_program();

// Frees whatever run_program still holds after a fatal stop (the block of
// extended memory, the heap blocks).
void release_program_resources();

}  // namespace rv
