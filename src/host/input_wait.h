// input_wait.h - waiting a bounded time for a stream's next bytes
//
// One implementation per system: input_wait_posix.cpp, input_wait_windows.cpp.
#pragma once

namespace rv {

enum class InputWait { READY, TIMED_OUT, FAILED };

// Waits at most ms for the descriptor (a pipe, terminal or console) to have
// bytes or its end to read; FAILED with errno set. A signal that interrupts the
// wait counts as TIMED_OUT, so that the caller sees to a stop request.
InputWait wait_for_input(int fd, int ms);

}  // namespace rv
