// standard_output.h - the program's writes to standard output (text screens,
// the report line), each one checked
//
// A write that fails ends the run with EXIT_OUTPUT_FAILED and a message; a
// reader that went away (a closed pipe) ends it quietly, as a program killed
// by SIGPIPE, once the terminal and the files are put in order.
#pragma once

#include <csignal>
#include <string>
#include <string_view>

namespace rv {

constexpr int EXIT_OUTPUT_FAILED = 4;
#ifdef SIGPIPE
constexpr int EXIT_BROKEN_PIPE = 128 + SIGPIPE;
#else
constexpr int EXIT_BROKEN_PIPE = 128 + 13;  // Windows: the code a POSIX shell shows for SIGPIPE
#endif

// The standard streams made to carry bytes as they are (Windows' C library
// has a text mode); once, first thing. One implementation per system, with
// the two below: standard_streams_posix.cpp, standard_streams_windows.cpp.
void prepare_standard_streams();

// Lets a closed pipe show as EPIPE instead of killing the program at once.
void ignore_broken_pipe_signal();

// Writes text and flushes it. 0 when it all went out; else the exit code to
// end with and, for a failed write, error ("standard output: No space left on
// device"; empty for a closed pipe). After a failure nothing more is written
// and the same answer is given.
int write_stdout(std::string_view text, std::string& error);

// Ends the process as SIGPIPE would have.
[[noreturn]] void end_as_broken_pipe();

}  // namespace rv
