// key_recorder.cpp - the session's keys, one line per frame, to a file
#include "host/key_recorder.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/error_text.h"
#include "host/standard_output.h"

namespace rv {

namespace {

bool write_all(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

constexpr int FIFO_RETRY_MS = 20;

mode_t new_file_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

KeyRecorder::KeyRecorder(std::string path) : path_(std::move(path))
{
    shown_ = path_ == "-" ? "standard output" : error_text(path_, ERROR_PATH_MOST);
}

KeyRecorder::~KeyRecorder()
{
    if (fd_ >= 0) ::close(fd_);
    if (!temp_path_.empty() && !written_) std::remove(temp_path_.c_str());
}

// The file is made by start; now only whether its folder takes a new entry.
bool KeyRecorder::plan_regular(const std::string& target, mode_t mode, std::string& error)
{
    std::filesystem::path folder = std::filesystem::path(target).parent_path();
    if (folder.empty()) folder = std::filesystem::path(".");
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        error = shown_ + ": " + std::strerror(errno);
        return false;
    }
    target_ = target;
    mode_ = mode;
    made_at_start_ = Made::TEMPORARY;
    return true;
}

// A FIFO's open waits for a reader: asked again and again without waiting,
// so that a stop ends the wait.
bool KeyRecorder::open_special(std::string& error)
{
    for (;;) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ >= 0 || errno != ENXIO) break;
        if (stop_requested() >= 0) {
            error.clear();
            return false;
        }
        ::poll(nullptr, 0, FIFO_RETRY_MS);
    }
    if (fd_ < 0) {
        error = shown_ + ": " + std::strerror(errno);
        return false;
    }
    const int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0) fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);  // the lines are written whole
    return true;
}

bool KeyRecorder::open(std::string& error)
{
    if (path_ == "-") {
        fd_ = ::dup(STDOUT_FILENO);
        if (fd_ < 0) error = shown_ + ": " + std::strerror(errno);
        return fd_ >= 0;
    }
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = shown_ + ": " + std::strerror(EISDIR);
            return false;
        }
        if (S_ISREG(st.st_mode)) {
            // Replaced only if it could be written in place; a link is kept
            // and the file it leads to replaced.
            char resolved[PATH_MAX];
            if (::access(path_.c_str(), W_OK) != 0 || !::realpath(path_.c_str(), resolved)) {
                error = shown_ + ": " + std::strerror(errno);
                return false;
            }
            return plan_regular(resolved, st.st_mode & 07777, error);
        }
        // A device, FIFO or socket is the reader itself: no truncation, no
        // replacement.
        return open_special(error);
    }
    if (errno != ENOENT) {
        error = shown_ + ": " + std::strerror(errno);
        return false;
    }
    struct stat link {};
    if (::lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // A link to a file still to be made: made through the link.
        made_at_start_ = Made::THROUGH_LINK;
        return true;
    }
    return plan_regular(path_, new_file_mode(), error);
}

bool KeyRecorder::start(std::string& error)
{
    const Made made = made_at_start_;
    made_at_start_ = Made::NOTHING;
    if (made == Made::TEMPORARY) {
        std::string name = target_ + ".XXXXXX";
        fd_ = mkstemp(name.data());
        if (fd_ >= 0) temp_path_ = name;
    } else if (made == Made::THROUGH_LINK) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    }
    if (fd_ < 0) {
        error = shown_ + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void KeyRecorder::key_read(uint8_t byte) { current_.push_back(byte); }

bool KeyRecorder::write_line()
{
    if (write_failed_) return false;
    if (write_all(fd_, format_key_line(current_) + '\n')) return true;
    write_failed_ = true;
    write_errno_ = errno;
    return false;
}

void KeyRecorder::frame_shown()
{
    // The line of the read before this frame is complete: write it now.
    if (fd_ >= 0 && !write_line() && broken_pipe()) request_stop(EXIT_BROKEN_PIPE);
    current_.clear();
}

void KeyRecorder::run_ended()
{
    if (ended_) return;
    ended_ = true;
    if (fd_ < 0) {
        error_ = shown_ + ": the recording was never opened";
        return;
    }
    bool ok = write_line();
    if (write_failed_) errno = write_errno_;
    if (ok && !temp_path_.empty()) ok = fchmod(fd_, mode_) == 0;
    ok = (::close(fd_) == 0) && ok;
    fd_ = -1;
    if (ok && !temp_path_.empty()) ok = std::rename(temp_path_.c_str(), target_.c_str()) == 0;
    if (!ok) {
        error_ = shown_ + ": " + std::strerror(errno);
        if (!temp_path_.empty()) std::remove(temp_path_.c_str());
        return;
    }
    written_ = true;
}

}  // namespace rv
