// stop_signals_windows.cpp - the console's stop events handed to the PC
//
// Ctrl+C and Ctrl+Break stop the run as SIGINT does (exit 255); closing the
// console window, logging off and shutting down stop it as SIGHUP does (exit
// 129). Windows ends the process as soon as the handler of those last three
// returns, so it waits there (within the few seconds Windows grants) until
// the run has ended and the process is exiting, with its files in order.
#include "host/stop_signals.h"

#include <windows.h>

#include <cstdlib>

#include "pc/pc.h"

namespace rv {

namespace {

constexpr int EXIT_INTERRUPTED = 255;
constexpr int EXIT_HANG_UP = 128 + 1;
constexpr DWORD CLOSE_GRACE_MS = 4500;

HANDLE process_ending = nullptr;

void note_process_ending()
{
    if (process_ending) SetEvent(process_ending);
}

BOOL WINAPI on_console_event(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        request_stop(EXIT_INTERRUPTED);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        request_stop(EXIT_HANG_UP);
        if (process_ending) WaitForSingleObject(process_ending, CLOSE_GRACE_MS);
        return TRUE;
    default: return FALSE;
    }
}

}  // namespace

void install_stop_signals()
{
    if (!process_ending) {
        process_ending = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::atexit(note_process_ending);
    }
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

}  // namespace rv
