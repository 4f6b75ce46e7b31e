// standard_streams_posix.cpp - the standard streams on POSIX systems: a closed
// pipe as EPIPE, and the end SIGPIPE gives
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "host/standard_output.h"

namespace rv {

void prepare_standard_streams() {}

void ignore_broken_pipe_signal() { std::signal(SIGPIPE, SIG_IGN); }

void end_as_broken_pipe()
{
    std::fflush(stderr);
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
    std::_Exit(EXIT_BROKEN_PIPE);  // SIGPIPE blocked by whoever started us
}

}  // namespace rv
