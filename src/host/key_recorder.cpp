// key_recorder.cpp - the session's keys, one line per frame, to a file
#include "host/key_recorder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/error_text.h"
#include "host/file_system.h"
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
bool KeyRecorder::plan_regular(const std::string& target, unsigned mode, std::string& error)
{
    if (!folder_writable_beside(target)) {
        error = shown_ + ": " + std::strerror(errno);
        return false;
    }
    target_ = target;
    mode_ = mode;
    made_at_start_ = Made::TEMPORARY;
    return true;
}

// A FIFO's open waits for a reader; a stop ends the wait.
bool KeyRecorder::open_special(std::string& error)
{
    bool stopped = false;
    fd_ = open_special_for_writing(path_, [&stopped] { return stopped = stop_requested() >= 0; });
    if (fd_ < 0 && stopped) {
        error.clear();
        return false;
    }
    if (fd_ < 0) {
        error = shown_ + ": " + std::strerror(errno);
        return false;
    }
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
            std::string resolved;
            if (::access(path_.c_str(), W_OK) != 0 || !resolve_path(path_, resolved)) {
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
    if (is_symbolic_link(path_)) {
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
        fd_ = create_temp_file(target_, temp_path_);
    } else if (made == Made::THROUGH_LINK) {
        fd_ = open_for_writing(path_, true);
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
    if (ok && !temp_path_.empty()) ok = set_file_mode(fd_, mode_);
    ok = (::close(fd_) == 0) && ok;
    fd_ = -1;
    if (ok && !temp_path_.empty()) ok = replace_file(temp_path_, target_);
    if (!ok) {
        error_ = shown_ + ": " + std::strerror(errno);
        if (!temp_path_.empty()) std::remove(temp_path_.c_str());
        return;
    }
    written_ = true;
}

}  // namespace rv
