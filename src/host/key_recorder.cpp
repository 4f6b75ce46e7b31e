// key_recorder.cpp - the session's keys, one line per frame, to a file
#include "host/key_recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

KeyRecorder::KeyRecorder(std::string path) : path_(std::move(path)) {}

KeyRecorder::~KeyRecorder()
{
    if (fd_ >= 0) ::close(fd_);
    if (!temp_path_.empty() && !written_) std::remove(temp_path_.c_str());
}

bool KeyRecorder::open(std::string& error)
{
    std::string name = path_ + ".XXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0) {
        error = path_ + ": " + std::strerror(errno);
        return false;
    }
    fd_ = fd;
    temp_path_ = name;
    return true;
}

void KeyRecorder::key_read(uint8_t byte) { current_.push_back(byte); }

void KeyRecorder::frame_shown()
{
    // The line of the read before this frame is complete: write it now.
    if (fd_ >= 0 && !write_failed_ && !write_all(fd_, format_key_line(current_) + '\n')) {
        write_failed_ = true;
        write_errno_ = errno;
    }
    current_.clear();
}

void KeyRecorder::run_ended()
{
    if (ended_) return;
    ended_ = true;
    if (fd_ < 0) {
        error_ = path_ + ": the recording was never opened";
        return;
    }
    bool ok = !write_failed_ && write_all(fd_, format_key_line(current_) + '\n');
    if (write_failed_) errno = write_errno_;
    if (ok) {
        mode_t mask = umask(0);
        umask(mask);
        ok = fchmod(fd_, 0666 & ~mask) == 0;
    }
    ok = (::close(fd_) == 0) && ok;
    fd_ = -1;
    if (ok) ok = std::rename(temp_path_.c_str(), path_.c_str()) == 0;
    if (!ok) {
        error_ = path_ + ": " + std::strerror(errno);
        std::remove(temp_path_.c_str());
        return;
    }
    written_ = true;
}

}  // namespace rv
