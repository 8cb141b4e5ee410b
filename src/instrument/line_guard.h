#pragma once

#include <chrono>

#include "instrument/modbus_context.h"

namespace tuner {

// How long the line must have been quiet after a failed receive before the next
// request may go out: a reply that starts up to 1 s after the response time-out,
// plus the request's own time on the wire at 1200 baud (8 characters, 67 ms; the
// controller counts its turnaround from the end of it, we count the time-out from
// the write) and slack for the scheduler.
inline constexpr std::chrono::milliseconds LINE_GUARD{1200};
// A line that never falls quiet (noise, another master) is given up on after this
// long, so that a job cannot hold serial_lock for ever.
inline constexpr std::chrono::milliseconds LINE_GUARD_LIMIT{5000};

// After a time-out or any other failed receive, with serial_lock held: waits until
// the line has been quiet for LINE_GUARD and drops whatever arrived meanwhile, so
// that a late reply is never taken for the answer to the next request (all replies
// to function 03 from one slave look alike). Gives up after LINE_GUARD_LIMIT, or at
// once on a port fault; the next request's flush then does what it can.
void settle_line(modbus_t* ctx);

}  // namespace tuner
