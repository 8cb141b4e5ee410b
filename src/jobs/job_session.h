#pragma once

#include <QMetaObject>
#include <tuple>
#include <utility>

#include "bridge/bridge.h"
#include "bridge/runner.h"
#include "instrument/modbus_link.h"

namespace tuner {

// A job that talks to the controller belongs to the link session in force when it
// is started (see LinkSession). Once the operator stops the connection, changes the
// settings or closes the window, the job sends no further request, and what it
// reports about the controller is no longer shown.

// Starts `job(session)` on a thread of its own (run_async), with the session in
// force now; call it on the window thread, where sessions end.
template <class Job>
void run_in_session(Job job) {
    run_async([job = std::move(job), session = LinkSession::current()] { job(session); });
}

// Emits one of bridge's signals for a job of `session` (unless _stop is set, as
// safe_emit). The emission itself happens in the window thread, after every command
// the window handled before it, and only while the session is still in force there:
// a report that was on its way when the operator stopped the connection or changed
// the settings is dropped, rather than shown over the stop's "未连接" line. The
// payload is copied at the call.
template <class... Params, class... Args>
void emit_in_session(const LinkSession& session, void (Bridge::*signal)(Params...), Args&&... args) {
    if (session.ended()) return;
    QMetaObject::invokeMethod(
        &bridge,
        [session, signal, payload = std::make_tuple(std::forward<Args>(args)...)] {
            if (session.ended()) return;
            std::apply([signal](const auto&... values) { safe_emit(signal, values...); }, payload);
        },
        Qt::QueuedConnection);
}

}  // namespace tuner
