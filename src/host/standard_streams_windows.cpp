// standard_streams_windows.cpp - the standard streams on Windows
//
// They carry bytes as they are, as on POSIX systems: the C library's text mode
// would add a CR before every LF of a recording, a frame's text or a report
// line that has its own CR LF already, and drop CRs a key script read from
// standard input has. A console shows UTF-8, as the text screens are written.
//
// A write to a pipe whose reader has gone fails with EPIPE and no signal; the
// run then ends quietly with the code a POSIX shell shows for SIGPIPE.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "host/standard_output.h"

namespace rv {

void prepare_standard_streams()
{
    for (int fd = 0; fd <= 2; ++fd) _setmode(fd, _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
}

void ignore_broken_pipe_signal() {}

void end_as_broken_pipe()
{
    std::fflush(stderr);
    std::_Exit(EXIT_BROKEN_PIPE);
}

}  // namespace rv
