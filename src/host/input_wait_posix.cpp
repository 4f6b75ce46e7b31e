// input_wait_posix.cpp - waiting for a stream's bytes with poll
#include "host/input_wait.h"

#include <poll.h>

#include <cerrno>

namespace rv {

InputWait wait_for_input(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, ms);
    if (ready > 0) return InputWait::READY;
    if (ready == 0 || errno == EINTR) return InputWait::TIMED_OUT;
    return InputWait::FAILED;
}

}  // namespace rv
