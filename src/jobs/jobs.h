#pragma once

#include <atomic>
#include <limits>
#include <string>

#include "base/integer.h"
#include "base/map.h"
#include "base/result.h"
#include "instrument/modbus_link.h"

namespace tuner {

// The jobs through which the main window talks to the controller. Each runs on a
// thread of its own (run_in_session, job_session.h) and reports only through
// bridge's signals. Each belongs to the link `session` it was started in: once that
// has ended, its requests are not sent and its reports of the controller (status,
// data, pid, aux, device_info) are dropped; nor does it append to the history or
// store an identity. A write still reports its outcome: the operator asked for it.

// Emits `status` once: connected when a link of the session in force is open.
void _worker_status(const LinkSession& session = LinkSession::current());
// When syncing: reopens the link from scratch; on success reads identity,
// parameters and the cache, one after the other on this thread.
void _worker_connect(const LinkSession& session = LinkSession::current());
// One poll cycle: SV, PV, MV; emits `data` then `status`; appends a history record
// while the serial number is known.
void _worker_read_all(const LinkSession& session = LinkSession::current());
void _worker_read_pid(const LinkSession& session = LinkSession::current());
void _worker_read_aux(const LinkSession& session = LinkSession::current());
// Emits `write_done` with false when the session ended before the write went out.
void _worker_write_pid(const std::string& name, const Integer& value,
                       const LinkSession& session = LinkSession::current());
void _worker_read_device_info(const LinkSession& session = LinkSession::current());

// The PollData map of one cycle: exactly one key of each pair sv/sv_error,
// pv/pv_error, mv/mv_error, in this order.
Map make_poll_data(const Result<double>& sv, const Result<double>& pv, const Result<double>& mv);

// Starts one poll job in the session in force unless the previous one is still
// running, so that a silent controller (three response time-outs per cycle) cannot
// pile jobs up; while the controller answers, every call starts exactly one.
// Returns whether it started one.
bool start_poll_job();

// The stop and settings commands' hand-over of the link: ends the session in force,
// so that its jobs send no further request, and closes the link on a job thread.
// Returns at once: the window never waits for serial_lock, which a request to a
// silent controller holds for a response time-out and the line guard.
void leave_link_session();

// Monotonic seconds (steady clock) of the last save-failure notice: a wall clock set
// back would silence the notice for as long as it went back. NO_SAVE_NOTICE_YET at
// start, so that the first failure of the process always gives a notice.
inline constexpr double NO_SAVE_NOTICE_YET = -std::numeric_limits<double>::infinity();
inline std::atomic<double> _last_save_error{NO_SAVE_NOTICE_YET};
// True when a save failure at `now` (monotonic seconds) deserves a notice: more
// than 10 s after the last one. Records the notice time when it does.
bool _note_save_failure(double now);

}  // namespace tuner
