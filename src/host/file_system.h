// file_system.h - the file operations whose meaning differs between systems
//
// One implementation per system: file_system_posix.cpp, file_system_windows.cpp.
// Paths are UTF-8 everywhere (on Windows the program's manifest makes UTF-8
// the code page of the narrow calls). Descriptors are the C library's; on
// Windows they are binary and not inherited, as O_CLOEXEC makes them on POSIX.
// Each returns -1 or false with errno set when it fails.
#pragma once

#include <functional>
#include <string>

namespace rv {

// Not blocking where the system would (a FIFO's open waits for a writer,
// where no stop could end it); reads may then give EAGAIN.
int open_for_reading(const std::string& path);
// A new file only (EEXIST when the name is taken).
int create_new_file(const std::string& path);
// A new file made through a symbolic link, truncated.
int open_for_writing(const std::string& path, bool create);
// An existing device or FIFO for writing, without truncation. A FIFO without
// a reader yet is asked again every few milliseconds, until it has one or
// give_up says so (-1, errno EINTR).
int open_special_for_writing(const std::string& path, const std::function<bool()>& give_up);
// A new file with a unique name beginning with prefix (the name in temp_path).
int create_temp_file(const std::string& prefix, std::string& temp_path);

// The permissions a new file gets (none of its own on Windows).
unsigned new_file_mode();
bool set_file_mode(int fd, unsigned mode);
bool set_file_mode(const std::string& path, unsigned mode);

// Puts from in place of to, replacing a file of that name in one step.
bool replace_file(const std::string& from, const std::string& to);
// The absolute path of an existing file, its links followed.
bool resolve_path(const std::string& path, std::string& resolved);
bool is_symbolic_link(const std::string& path);
// Whether the user may make entries, by its permissions, in the folder that
// holds (or would hold) file.
bool folder_writable_beside(const std::string& file);
// Whether folder dir takes a new entry, tried (permissions alone do not tell:
// a read-only mount, an administrator); nothing is left behind.
bool folder_takes_entries(const std::string& dir);

}  // namespace rv
