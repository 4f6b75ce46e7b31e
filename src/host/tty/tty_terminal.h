// tty_terminal.h - the terminal the program runs in: its modes, its size and
// the way back to the state it was found in
//
// One terminal per process. Whatever way the process ends (normal end, fatal
// stop, the stop signals, exit(), a crash), the terminal is given back with
// the modes it had, on its normal screen, cursor shown.
#pragma once

#include <string>

#include "host/tty/tty_abilities.h"

namespace rv {

// Saves the modes of input_fd and switches to the program's: raw input with
// the signal keys kept (Ctrl+C interrupts, Ctrl+Z suspends), and writes
// controls.enter (the alternate screen, no line wrap); controls.leave is
// written on the way back. False with a one-line reason when it cannot.
bool terminal_enter(int input_fd, int output_fd, const TtyControls& controls, std::string& error);
// Gives the terminal back; does nothing the second time. Async-signal-safe.
void terminal_restore();

// Columns and rows; false (and 80 x 24) when the terminal does not say.
bool terminal_size(int& columns, int& rows);
// Writes all of bytes; false once the terminal is gone (the bytes are lost).
bool terminal_write(const std::string& bytes);
// Whether the screen must be drawn anew (the terminal was resized, or the
// program continued after a suspension); clears the request.
bool terminal_take_redraw();
// Puts bytes back into the terminal's input, for the program that reads it
// next; best effort (many systems forbid it).
void terminal_push_back(const std::string& bytes);

}  // namespace rv
