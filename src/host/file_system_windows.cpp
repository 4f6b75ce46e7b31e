// file_system_windows.cpp - the file operations on Windows
//
// The narrow calls take UTF-8 (the program's manifest sets the code page), so
// paths pass through as they are. Files are binary and not inherited.
#include "host/file_system.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace rv {

namespace {

// errno for the last Windows error of a call that does not set it.
void set_errno_from_windows()
{
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: errno = EACCES; break;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: errno = EEXIST; break;
    case ERROR_DISK_FULL: errno = ENOSPC; break;
    default: errno = EIO; break;
    }
}

}  // namespace

int open_for_reading(const std::string& path)
{
    return ::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int create_new_file(const std::string& path)
{
    return ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
}

int open_for_writing(const std::string& path, bool create)
{
    const int flags = _O_WRONLY | _O_BINARY | _O_NOINHERIT | (create ? _O_CREAT | _O_TRUNC : 0);
    return ::_open(path.c_str(), flags, _S_IREAD | _S_IWRITE);
}

// Windows has no FIFOs: a device (CON, NUL, a serial line) opens at once.
int open_special_for_writing(const std::string& path, const std::function<bool()>&)
{
    return ::_open(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}

int create_temp_file(const std::string& prefix, std::string& temp_path)
{
    // A few random names are tried; a taken one is never opened.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        const unsigned r = (unsigned(GetTickCount()) * 2654435761u) ^ (GetCurrentProcessId() << 8) ^
                           unsigned(attempt * 40503u);
        std::snprintf(suffix, sizeof suffix, ".%06x~", r & 0xFFFFFF);
        const std::string name = prefix + suffix;
        const int fd = create_new_file(name);
        if (fd >= 0) {
            temp_path = name;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

unsigned new_file_mode() { return 0666; }
bool set_file_mode(int, unsigned) { return true; }
bool set_file_mode(const std::string&, unsigned) { return true; }

bool replace_file(const std::string& from, const std::string& to)
{
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    set_errno_from_windows();
    return false;
}

bool resolve_path(const std::string& path, std::string& resolved)
{
    HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        set_errno_from_windows();
        return false;
    }
    // The final path, links followed, as \\?\C:\... ; the prefix is left off
    // where the rest is an ordinary drive path.
    std::vector<char> buffer(MAX_PATH + 8);
    DWORD n = GetFinalPathNameByHandleA(file, buffer.data(), DWORD(buffer.size()), FILE_NAME_NORMALIZED);
    if (n >= buffer.size()) {
        buffer.resize(n + 1);
        n = GetFinalPathNameByHandleA(file, buffer.data(), DWORD(buffer.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(file);
    if (n == 0 || n >= buffer.size()) {
        set_errno_from_windows();
        return false;
    }
    resolved.assign(buffer.data(), n);
    if (resolved.rfind("\\\\?\\", 0) == 0 && resolved.size() > 6 && resolved[5] == ':') resolved.erase(0, 4);
    return true;
}

bool is_symbolic_link(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The folder cut from the name as it is (a path object would convert the
// name through a code page of its own).
bool folder_writable_beside(const std::string& file)
{
    const size_t cut = file.find_last_of("\\/");
    std::string folder = ".";
    if (cut != std::string::npos)  // a drive's or the root folder keeps its separator
        folder = file.substr(0, cut == 0 || file[cut - 1] == ':' ? cut + 1 : cut);
    return ::_access(folder.c_str(), 2) == 0;
}

bool folder_takes_entries(const std::string& dir)
{
    std::string probe;
    const int fd = create_temp_file(dir + "\\.roomview", probe);
    if (fd < 0) return false;
    _close(fd);
    std::remove(probe.c_str());
    return true;
}

}  // namespace rv
