// input_wait_windows.cpp - waiting for a pipe's or a console's bytes
//
// A pipe has bytes when PeekNamedPipe counts some, or its end when the writer
// has gone (or when it cannot be looked into: then the read waits). A console in line mode gives bytes only once Enter is pressed, so
// it is ready when an Enter key press waits in its input; its other events
// (other keys still being typed, the mouse, focus) are left there for the
// line read. Anything else (a file, the null device) is always ready.
#include "host/input_wait.h"

#include <windows.h>

#include <io.h>

#include <cerrno>
#include <iterator>

namespace rv {

namespace {

constexpr DWORD STEP_MS = 5;

// READY, TIMED_OUT (nothing yet) or FAILED, without waiting.
InputWait pipe_state(HANDLE pipe)
{
    DWORD available = 0;
    if (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
        return available > 0 ? InputWait::READY : InputWait::TIMED_OUT;
    // Its end (the writer gone), or a pipe that cannot be looked into (some
    // emulations' pipes): the read that follows tells, waiting if it must.
    return InputWait::READY;
}

InputWait console_state(HANDLE console)
{
    INPUT_RECORD records[128];
    DWORD count = 0;
    if (!PeekConsoleInputW(console, records, DWORD(std::size(records)), &count)) {
        errno = EIO;
        return InputWait::FAILED;
    }
    for (DWORD i = 0; i < count; ++i)
        if (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown &&
            records[i].Event.KeyEvent.wVirtualKeyCode == VK_RETURN)
            return InputWait::READY;
    return InputWait::TIMED_OUT;
}

}  // namespace

InputWait wait_for_input(int fd, int ms)
{
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return InputWait::FAILED;
    }
    const DWORD type = GetFileType(h);
    if (type != FILE_TYPE_PIPE && type != FILE_TYPE_CHAR) return InputWait::READY;
    DWORD mode = 0;
    const bool console = type == FILE_TYPE_CHAR && GetConsoleMode(h, &mode);
    if (type == FILE_TYPE_CHAR && !console) return InputWait::READY;  // NUL, a serial line
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(ms);
    for (;;) {
        const InputWait state = console ? console_state(h) : pipe_state(h);
        if (state != InputWait::TIMED_OUT || GetTickCount64() >= deadline) return state;
        Sleep(STEP_MS);
    }
}

}  // namespace rv
