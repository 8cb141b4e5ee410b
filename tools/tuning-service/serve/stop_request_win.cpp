#include <windows.h>

#include "stop_request.h"

namespace tuner {
namespace {

// Made once, never closed: the console handler runs on a thread of the system's own.
HANDLE requested = nullptr;
HANDLE answered = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
    SetEvent(requested);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    // Closing the window, logging off, shutting down: the process ends when this
    // returns (or when the system's grace of a few seconds is over).
    WaitForSingleObject(answered, INFINITE);
    return TRUE;
}

}  // namespace

void take_stop_requests() {
    requested = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    answered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // A process started in a group of its own inherits Ctrl+C ignored: take it again.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void wait_for_stop_request() { WaitForSingleObject(requested, INFINITE); }

void stop_request_answered() { SetEvent(answered); }

}  // namespace tuner
