#include "instrument/registers.h"

#include <modbus/modbus.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <vector>

#include "instrument/line_guard.h"
#include "instrument/modbus_link.h"
#include "instrument/params.h"
#include "instrument/pid_cache.h"
#include "instrument/request_outcome.h"

namespace tuner {
namespace {

const char* const NOT_CONNECTED = "串口未连接";
const char* const NO_DATA_RETURNED = "未返回数据";
const char* const READ_ERROR = "Modbus读取错误: ";
const char* const READ_RAISED = "读取异常: ";
const char* const WRITE_ERROR = "Modbus写入错误: ";
const char* const WRITE_RAISED = "写入异常: ";
const char* const UNKNOWN_PARAM = "未知参数: ";

constexpr int SV_REGISTER = 0;
constexpr int MV_REGISTER = 257;
constexpr int PV_REGISTER = 258;

using Registers = std::vector<std::uint16_t>;

// Why a request was not sent: the text libmodbus gives for the same refusal, and
// which value it refused.
std::string refusal(const std::string& what, const Integer& value, const char* range) {
    return modbus_error_text(EINVAL) + " (" + what + " " + value.to_string() + " not in " + range + ")";
}

// Points the open link at the slave; the refusal text when the address cannot go
// on the line (libmodbus takes no RTU address above 247).
std::optional<std::string> select_slave(const Integer& slave) {
    const auto id = slave.in_range(0, 247);
    if (!id) return refusal("slave address", slave, "0..247");
    modbus_set_slave(client.get(), static_cast<int>(*id));
    return std::nullopt;
}

// Runs one libmodbus request for `expected` values on the open link after dropping
// any stale input, and records it (record_request). When no good answer came (a
// time-out, a bad CRC, a frame that is not this request's answer, a port fault),
// the line is settled before the lock goes, so that a late reply cannot become the
// next request's answer; an exception reply is a whole answer and needs no guard.
template <class Request>
RequestOutcome guarded_request(int expected, Request&& request) {
    const auto sent = std::chrono::steady_clock::now();
    RequestOutcome outcome;
    // modbus_flush gives -1 with errno on POSIX systems, 1 without one on Windows.
    if (const int flushed = modbus_flush(client.get()); flushed != 0) {
        outcome = {LineOutcome::port_fault, flushed < 0 && errno != 0 ? errno : EIO};
    } else {
        errno = 0;
        const int rc = request(client.get());
        outcome = request_outcome(rc, errno, expected);
    }
    record_request(outcome.line, std::chrono::steady_clock::now() - sent);
    if (!outcome.answered() && outcome.line != LineOutcome::exception) settle_line(client.get());
    return outcome;
}

// The error text of a failed request, after `error_prefix` (an exception reply) or
// `raised_prefix` (everything else).
std::string failure_text(const RequestOutcome& outcome, const char* error_prefix, const char* raised_prefix) {
    return (is_error_result(outcome.error) ? error_prefix : raised_prefix) + modbus_error_text(outcome.error);
}

// Reads `count` registers from `address`; the caller holds serial_lock and the
// link is open.
Result<Registers> read_holding(const Integer& slave, int address, int count) {
    if (auto refused = select_slave(slave)) return Result<Registers>::fail(READ_RAISED + *refused);
    Registers regs(static_cast<std::size_t>(count));
    const auto outcome = guarded_request(
        count, [&](modbus_t* ctx) { return modbus_read_registers(ctx, address, count, regs.data()); });
    if (outcome.answered()) return Result<Registers>::ok(std::move(regs));
    // libmodbus calls a well-formed answer with fewer (or other) registers than
    // asked for "invalid data": it did not return the data.
    if (outcome.error == EMBBADDATA) return Result<Registers>::fail(NO_DATA_RETURNED);
    return Result<Registers>::fail(failure_text(outcome, READ_ERROR, READ_RAISED));
}

template <class T, class Convert>
Result<T> locked_read(const LinkSession& session, int address, int count, Convert&& convert) {
    try {
        std::lock_guard<std::recursive_mutex> hold(serial_lock);
        const auto settings = connection_settings.get();
        if (!_ensure_connected(settings, session)) return Result<T>::fail(NOT_CONNECTED);
        auto regs = read_holding(settings.SLAVE_ID, address, count);
        if (!regs) return Result<T>::fail(*regs.error);
        return Result<T>::ok(convert(*regs.value));
    } catch (const std::exception& e) {
        return Result<T>::fail(READ_RAISED + std::string(e.what()));
    }
}

}  // namespace

double scale_tenths(std::uint16_t reg) { return reg / 10.0; }
double scale_mv(std::uint16_t reg) { return reg / 25600.0 * 100.0; }

Result<double> read_sv(const LinkSession& session) {
    return locked_read<double>(session, SV_REGISTER, 1,
                               [](const Registers& r) { return scale_tenths(r[0]); });
}

Result<double> read_pv(const LinkSession& session) {
    return locked_read<double>(session, PV_REGISTER, 1,
                               [](const Registers& r) { return scale_tenths(r[0]); });
}

Result<double> read_mv(const LinkSession& session) {
    return locked_read<double>(session, MV_REGISTER, 1, [](const Registers& r) { return scale_mv(r[0]); });
}

Result<Map> read_pid_params(const LinkSession& session) {
    return locked_read<Map>(session, PID_PARAMS[0].info.address, 3, [](const Registers& r) {
        Map params = Map::object();
        for (std::size_t i = 0; i < PID_PARAMS.size(); ++i)
            params[std::string(PID_PARAMS[i].key)] = static_cast<int>(r[i]);
        return params;
    });
}

Result<Map> read_aux_params(const LinkSession& session) {
    Map params = Map::object();
    for (std::size_t i = 0; i < AUX_PARAMS.size(); ++i) {
        const auto value = locked_read<int>(session, AUX_PARAMS[i].info.address, 1,
                                            [](const Registers& r) { return static_cast<int>(r[0]); });
        // Only a link that cannot be opened for the first read fails the whole map.
        if (i == 0 && value.error == NOT_CONNECTED) return Result<Map>::fail(NOT_CONNECTED);
        params[std::string(AUX_PARAMS[i].key)] = value.value ? Map(*value.value) : Map(nullptr);
    }
    return Result<Map>::ok(std::move(params));
}

Result<bool> write_pid_param(const std::string& name, const Integer& value, const LinkSession& session) {
    const ParamInfo* param = find_param(name);
    if (!param) return Result<bool>::fail(UNKNOWN_PARAM + name);
    try {
        std::lock_guard<std::recursive_mutex> hold(serial_lock);
        const auto settings = connection_settings.get();
        if (!_ensure_connected(settings, session)) return Result<bool>::fail(NOT_CONNECTED);
        if (auto refused = select_slave(settings.SLAVE_ID))
            return Result<bool>::fail(WRITE_RAISED + *refused);
        const auto word = value.in_range(0, 65535);
        if (!word) return Result<bool>::fail(WRITE_RAISED + refusal("value", value, "0..65535"));
        const auto outcome = guarded_request(1, [&](modbus_t* ctx) {
            return modbus_write_register(ctx, param->address, static_cast<std::uint16_t>(*word));
        });
        if (!outcome.answered()) return Result<bool>::fail(failure_text(outcome, WRITE_ERROR, WRITE_RAISED));
        return Result<bool>::ok(true);
    } catch (const std::exception& e) {
        return Result<bool>::fail(WRITE_RAISED + std::string(e.what()));
    }
}

void refresh_pid_cache(const LinkSession& session) {
    const auto pid = read_pid_params(session);
    if (pid) {
        const Map& m = *pid.value;
        _cached_pid.update([&](PidSet& cache) {
            cache.p1 = m.at("p1").get<int>();
            cache.p2 = m.at("p2").get<int>();
            cache.rt = m.at("rt").get<int>();
        });
    }
    const auto aux = read_aux_params(session);
    if (aux && !aux.value->at("ctl").is_null()) {
        const int ctl = aux.value->at("ctl").get<int>();
        _cached_pid.update([&](PidSet& cache) { cache.ctl = ctl; });
    }
}

}  // namespace tuner
