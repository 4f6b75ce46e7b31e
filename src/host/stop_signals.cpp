// stop_signals.cpp - the process's stop signals handed to the PC
#include "host/stop_signals.h"

#include <csignal>

#include "pc/pc.h"

namespace rv {

namespace {

// Turns a stop signal into an exit code for request_stop, such as 128 + 15 = 143 for SIGTERM.
void on_stop_signal(int signal_number)
{
    request_stop(signal_number == SIGINT ? 255 : 128 + signal_number);
}

}  // namespace

void install_stop_signals()
{
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // Restartable system calls resume after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        // sa_handler is meaningful only while SA_SIGINFO is clear.
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN && !(old.sa_flags & SA_SIGINFO))
            continue;
        sigaction(s, &action, nullptr);
    }
}

}  // namespace rv
