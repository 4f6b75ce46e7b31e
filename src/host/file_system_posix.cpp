// file_system_posix.cpp - the file operations on POSIX systems
#include "host/file_system.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace rv {

// Turns each file operation into one or a few POSIX calls, with errno left to tell why a call
// failed. Nothing is stored between calls, and an opened descriptor is the caller's to close. The
// pieces combine to replace a file in one step: resolve the target, create a temporary file beside
// it, set its mode, then rename it over the target.
int open_for_reading(const std::string& path)
{
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

int create_new_file(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

int open_for_writing(const std::string& path, bool create)
{
    const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT | O_TRUNC : 0);
    return ::open(path.c_str(), flags, 0666);
}

int open_special_for_writing(const std::string& path, const std::function<bool()>& give_up)
{
    constexpr int FIFO_RETRY_MS = 20;
    int fd;
    for (;;) {
        fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        // ENXIO is what a non-blocking open for writing gives on a FIFO without a reader; any
        // other error ends the wait.
        if (fd >= 0 || errno != ENXIO) break;
        if (give_up()) {
            errno = EINTR;
            return -1;
        }
        ::poll(nullptr, 0, FIFO_RETRY_MS);
    }
    if (fd < 0) return -1;
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);  // the lines are written whole
    return fd;
}

int create_temp_file(const std::string& prefix, std::string& temp_path)
{
    // mkstemp writes into its argument, so it gets a writable copy ending in a null.
    std::vector<char> name(prefix.begin(), prefix.end());
    for (char c : std::string(".XXXXXX")) name.push_back(c);
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd >= 0) temp_path = name.data();
    return fd;
}

unsigned new_file_mode()
{
    // Reading the mask means setting it, so it is restored at once.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool set_file_mode(int fd, unsigned mode) { return fchmod(fd, mode_t(mode)) == 0; }
bool set_file_mode(const std::string& path, unsigned mode) { return chmod(path.c_str(), mode_t(mode)) == 0; }

bool replace_file(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

bool resolve_path(const std::string& path, std::string& resolved)
{
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer)) return false;
    resolved = buffer;
    return true;
}

bool is_symbolic_link(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool folder_writable_beside(const std::string& file)
{
    std::filesystem::path folder = std::filesystem::path(file).parent_path();
    // A bare name such as "a.png" has no parent part.
    if (folder.empty()) folder = std::filesystem::path(".");
    // Making an entry needs both write and search permission.
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool folder_takes_entries(const std::string& dir)
{
    std::string probe = dir + "/.roomview-XXXXXX";
    if (!mkdtemp(probe.data())) return false;
    rmdir(probe.c_str());
    return true;
}

}  // namespace rv
