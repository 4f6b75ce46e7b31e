// program.h - the program: help screen, set-up, frame loop, report, shutdown
#pragma once

#include "platform/pc.h"
#include "scene/records.h"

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

// Two steps of the start-up, also for tests and benchmarks that draw frames
// without the whole program: the projection scales from centre_x, centre_y
// and tangent(pi/3); the scene tables pointed at the built-in data (the polygon
// frames back to 0.0) with camera_vertices at camera_space (12 points).
void set_projection_scales();
void point_scene_tables(Point3* camera_space);

}  // namespace rv
