// stop_signals.h - Ctrl+C, SIGTERM and SIGHUP as stop requests to the PC
#pragma once

namespace rv {

// Installs the SIGINT (exit 255), SIGTERM and SIGHUP (128 + signal) handlers;
// each asks the PC to stop (request_stop, async-signal-safe), and the program
// ends at its next keyboard test, key wait or frame shown. A signal the parent
// left ignored (nohup, a daemon's SIGHUP) stays ignored.
void install_stop_signals();

}  // namespace rv
