#pragma once

#include <atomic>
#include <limits>
#include <string>

#include "base/integer.h"
#include "base/map.h"
#include "base/result.h"

namespace tuner {

// The jobs through which the main window talks to the controller. Each runs on a
// thread of its own (run_async) and reports only through bridge's signals.

// Emits `status` once: connected when a link is open.
void _worker_status();
// When syncing: reopens the link from scratch; on success reads identity,
// parameters and the cache, one after the other on this thread.
void _worker_connect();
// One poll cycle: SV, PV, MV; emits `data` then `status`; appends a history record
// while the serial number is known.
void _worker_read_all();
void _worker_read_pid();
void _worker_read_aux();
void _worker_write_pid(const std::string& name, const Integer& value);
void _worker_read_device_info();

// The PollData map of one cycle: exactly one key of each pair sv/sv_error,
// pv/pv_error, mv/mv_error, in this order.
Map make_poll_data(const Result<double>& sv, const Result<double>& pv, const Result<double>& mv);

// Starts one poll job unless the previous one is still running, so that a silent
// controller (three response time-outs per cycle) cannot pile jobs up; while the
// controller answers, every call starts exactly one. Returns whether it started one.
bool start_poll_job();

// Monotonic seconds (steady clock) of the last save-failure notice: a wall clock set
// back would silence the notice for as long as it went back. NO_SAVE_NOTICE_YET at
// start, so that the first failure of the process always gives a notice.
inline constexpr double NO_SAVE_NOTICE_YET = -std::numeric_limits<double>::infinity();
inline std::atomic<double> _last_save_error{NO_SAVE_NOTICE_YET};
// True when a save failure at `now` (monotonic seconds) deserves a notice: more
// than 10 s after the last one. Records the notice time when it does.
bool _note_save_failure(double now);

}  // namespace tuner
