#pragma once

namespace tuner {

// The process being asked to end: SIGINT (Ctrl+C) and SIGTERM on POSIX; Ctrl+C,
// Ctrl+Break, closing the console window, logging off and shutting down on Windows.
//
// take_stop_requests() first, before any other thread starts (on POSIX the threads
// started later inherit the signals blocked, so that only wait_for_stop_request takes
// them); wait_for_stop_request() blocks until the process is asked to end;
// stop_request_answered() once the service has stopped. Windows ends a process whose
// console window closes as soon as its handler returns, so that handler waits for it.
void take_stop_requests();
void wait_for_stop_request();
void stop_request_answered();

}  // namespace tuner
