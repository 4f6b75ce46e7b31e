// standard_output.cpp - checked writes to standard output
#include "host/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rv {

namespace {

// Remembers the first failed write: once failed_code is not 0, write_stdout leaves the stream
// alone and repeats the stored code and message.
int failed_code = 0;
std::string failed_error;

}  // namespace

int write_stdout(std::string_view text, std::string& error)
{
    if (failed_code == 0) {
        // Cleared so that a stale value is not blamed; a failure that sets none counts as EIO.
        errno = 0;
        const bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                        std::fflush(stdout) == 0;
        if (!ok) {
            const int e = errno ? errno : EIO;
            failed_code = e == EPIPE ? EXIT_BROKEN_PIPE : EXIT_OUTPUT_FAILED;
            failed_error = e == EPIPE ? "" : std::string("standard output: ") + std::strerror(e);
        }
    }
    error = failed_error;
    return failed_code;
}

}  // namespace rv
