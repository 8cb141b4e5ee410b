/*
 * Runs the controller jobs: the workers call the instrument functions and send what they get to
 * the window as bridge signals, mostly tied to the job's link session, so that reports of an ended
 * session are dropped. Write results and the save warning go out regardless of the session. A
 * connect stores the device info and fills the PID cache, and later poll cycles take both into
 * account when they save a history record. An atomic flag keeps poll jobs from overlapping.
 */
#include "jobs/jobs.h"

#include <chrono>

#include "bridge/runner.h"
#include "history/history_file.h"
#include "history/history_record.h"
#include "instrument/device_info.h"
#include "instrument/identity.h"
#include "instrument/modbus_link.h"
#include "instrument/pid_cache.h"
#include "instrument/registers.h"
#include "jobs/job_session.h"
#include "jobs/status_text.h"

namespace tuner {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

Map error_map(const std::string& text) { return Map{{"error", text}}; }

void emit_status(const LinkSession& session, bool connected) {
    const auto settings = connection_settings.get();
    emit_in_session(session, &Bridge::status, connected,
                    q(connected ? connected_text(settings) : disconnected_text(settings)));
}

double monotonic_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

OptText none_if_empty(const std::string& text) { return text.empty() ? OptText() : OptText(text); }

std::atomic<bool>& poll_in_flight = never_destroyed<std::atomic<bool>>(false);

}  // namespace

// Each reading leaves one key, its value or its error: a good sv, a failed pv and a good mv give
// sv, pv_error and mv.
Map make_poll_data(const Result<double>& sv, const Result<double>& pv, const Result<double>& mv) {
    Map poll = Map::object();
    const std::pair<const char*, const Result<double>*> reads[] = {{"sv", &sv}, {"pv", &pv}, {"mv", &mv}};
    for (const auto& [key, read] : reads) {
        if (read->value) {
            poll[key] = *read->value;
        } else {
            poll[std::string(key) + "_error"] = read->error.value_or("");
        }
    }
    return poll;
}

// True for the one caller whose exchange stores its time, so failures on several threads give one
// report. A failed exchange reloads `last` and the gap is tested again. With the last report at
// 100.0, a failure at 110.0 stays silent and one at 110.5 is reported.
bool _note_save_failure(double now) {
    double last = _last_save_error.load();
    while (now - last > 10.0) {
        if (_last_save_error.compare_exchange_weak(last, now)) return true;
    }
    return false;
}

void _worker_status(const LinkSession& session) { emit_status(session, is_link_open()); }

void _worker_connect(const LinkSession& session) {
    if (!_syncing.load()) return;
    if (!reopen_link(session)) {
        emit_in_session(session, &Bridge::status, false, q(connect_failed_text(connection_settings.get())));
        return;
    }
    emit_status(session, true);
    _worker_read_device_info(session);
    _worker_read_pid(session);
    _worker_read_aux(session);
    // Reads the parameter registers once more, since the two workers above only show their values
    // and leave the cache alone.
    refresh_pid_cache(session);
}

void _worker_read_all(const LinkSession& session) {
    if (!_syncing.load()) return;
    const auto sv = read_sv(session);
    const auto pv = read_pv(session);
    const auto mv = read_mv(session);
    // Stopped or switched to other settings meanwhile: nothing of this cycle counts.
    if (session.ended()) return;
    emit_in_session(session, &Bridge::data, make_poll_data(sv, pv, mv));

    // One good reading is enough, and a reading of 0.0 counts too: presence is tested, not the
    // number.
    const bool connected = sv.value || pv.value || mv.value;
    emit_status(session, connected);
    if (!connected) return;

    // Until a serial number is known, a cycle is shown but not recorded.
    const auto serial = SERIAL_NO.get();
    if (!serial || serial->empty()) return;
    const PidSet cached = _cached_pid.get();
    const auto record = build_content(sv.value, pv.value, mv.value,
                                      cached.empty() ? std::nullopt : std::optional<PidSet>(cached));
    // A record appended to a file the trim could not replace is kept, but the file
    // grows past the day: the operator hears of each failed try (one every few
    // minutes at most, see TRIM_RETRY_SECONDS) like of a lost record.
    if (save_local(record) != SaveOutcome::saved && _note_save_failure(monotonic_seconds()))
        safe_emit(&Bridge::message, QStringLiteral("本地数据保存失败，请检查 data 文件夹权限"));
}

void _worker_read_pid(const LinkSession& session) {
    const auto params = read_pid_params(session);
    emit_in_session(session, &Bridge::pid, params.value ? *params.value : error_map(*params.error));
}

void _worker_read_aux(const LinkSession& session) {
    const auto params = read_aux_params(session);
    emit_in_session(session, &Bridge::aux, params.value ? *params.value : error_map(*params.error));
}

void _worker_write_pid(const std::string& name, const Integer& value, const LinkSession& session) {
    const auto written = write_pid_param(name, value, session);
    // Not tied to the session: the outcome of a write is reported even when the session has ended
    // meanwhile.
    safe_emit(&Bridge::write_done, q(name), written.value.has_value());
}

void _worker_read_device_info(const LinkSession& session) {
    const auto info = read_device_info(session);
    // Tested before the three stores, so that an answer arriving after the session ended does not
    // replace the stored identity.
    if (session.ended()) return;
    if (!info) {
        emit_in_session(session, &Bridge::device_info,
                        error_map("未能读取仪表设备信息（序列号/型号/版本号）"));
        return;
    }
    SERIAL_NO.set(none_if_empty(info->serial));
    DEVICE_MODEL.set(none_if_empty(info->model));
    SOFT_VERSION.set(none_if_empty(info->version));
    emit_in_session(session, &Bridge::device_info, info->to_map());
}

bool start_poll_job() {
    // The exchange tests and sets in one step, so of two simultaneous callers only one starts a
    // job.
    if (poll_in_flight.exchange(true)) return false;
    run_in_session([](const LinkSession& session) {
        // Clears the flag on an early return or an exception as well; left set, it would refuse
        // every later poll.
        struct ClearOnExit {
            ~ClearOnExit() { poll_in_flight = false; }
        } clear;
        _worker_read_all(session);
    });
    return true;
}

void leave_link_session() {
    // Ended first, so that running jobs send no further request; the link is then dropped on
    // another thread, and the caller does not wait for it.
    end_link_session();
    run_async(drop_link);
}

}  // namespace tuner
