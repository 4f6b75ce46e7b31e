// program.h - the program: help screen, set-up, frame loop, report, shutdown
#pragma once

#include "pc/pc.h"
#include "scene/program_state.h"

namespace rv {

constexpr int EXIT_NO_COPROCESSOR = 255;
// The extended-memory block of the depth buffer could not be had; the run
// stops before the first frame, in text mode.
constexpr int EXIT_NO_EXTENDED_MEMORY = 3;

// The program as steps that a driver calls, so that a front end which must
// get control back between frames (a browser page) runs it as it runs
// natively. program_begin starts a run on the current Pc: the working
// precision, then the help screen. Each program_step does one unit of work:
// at a wait, one key-available test (and, when a key is there, the rest of
// the start-up or the release at the end); in the frame loop, one frame (and
// after Escape alone the report). A fatal stop propagates out of the step, as
// from run_program, and leaves the phase ENDED.
enum class ProgramPhase { HELP_WAIT, FRAMES, REPORT_WAIT, ENDED };
ProgramPhase program_begin();
ProgramPhase program_step();
// A phase in which the program repeats the key-available test.
bool program_waiting(ProgramPhase phase);
// 0, or EXIT_NO_COPROCESSOR when program_begin found no working precision.
int program_exit_code();

// Runs the whole program on the current Pc and gives its exit code: the steps
// above, the front end's wait_input called whenever a wait's test found
// nothing. A fatal stop (RuntimeError) propagates to the caller, which prints
// the error line; so does ProgramExit (a stop request, or no extended memory,
// with a message). Without the working precision the message is left on the
// text screen and EXIT_NO_COPROCESSOR returned.
int run_program();

// Frees whatever run_program still holds after a fatal stop (the block of
// extended memory, the heap blocks); safe to call more than once.
void release_program_resources();

// Whether the report line is on the text screen: a run ended at the final key
// wait (window closed) still leaves the rate to be told.
bool report_written();

// The viewer, which the controls move between frames and geometry draws from.
extern CameraState camera;

// A step of the start-up, also for tests and benchmarks that draw frames
// without the whole program: the scene tables pointed at the built-in data
// (the polygon frames back to 0.0) with camera_vertices at camera_space (12
// points).
void point_scene_tables(Point3* camera_space);

}  // namespace rv
