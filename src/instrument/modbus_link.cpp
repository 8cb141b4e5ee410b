#include "instrument/modbus_link.h"

#include <modbus/modbus.h>

#include <atomic>

#include "base/errno_text.h"
#include "instrument/link_health.h"
#include "instrument/open_failure.h"
#include "instrument/serial_port.h"

namespace tuner {
namespace {

std::atomic<std::uint64_t> opens{0};
// What the requests of the link in `client` came to. Touched only under serial_lock.
LinkHealth& link_health = never_destroyed<LinkHealth>();

}  // namespace

bool ModbusClient::connect(const std::string& typed) {
    if (!ctx_ || open_) return open_;
    if (modbus_connect(ctx_) != 0) {
        last_open_failure.set(port_open_failure(typed));
        return false;
    }
    // Counted as an open even when the port then refuses to be prepared: it was opened.
    opens.fetch_add(1, std::memory_order_relaxed);
    if (!port_prepare(ctx_)) {
        last_open_failure.set(port_open_failure(typed));
        modbus_close(ctx_);
        return false;
    }
    last_open_failure.set(std::nullopt);
    open_ = true;
    return true;
}

void ModbusClient::reset(modbus_t* ctx) {
    if (ctx_) {
        if (open_) modbus_close(ctx_);
        modbus_free(ctx_);
    }
    ctx_ = ctx;
    open_ = false;
}

std::uint64_t link_opens() { return opens.load(std::memory_order_relaxed); }

bool init_modbus(const ConnectionSettings& settings) {
    // libmodbus refuses an empty name itself, but prints a complaint on stderr.
    if (settings.SERIAL_PORT.empty()) return false;
    const std::string device = port_device_path(settings.SERIAL_PORT);
    modbus_t* ctx = modbus_new_rtu(device.c_str(), settings.BAUDRATE, 'N', 8, 1);
    if (!ctx) return false;
    modbus_set_debug(ctx, FALSE);
    modbus_set_error_recovery(ctx, MODBUS_ERROR_RECOVERY_NONE);
    modbus_set_response_timeout(ctx, static_cast<uint32_t>(TIMEOUT.count()), 0);
    client.reset(ctx);
    link_health.reset();
    return client.connect(settings.SERIAL_PORT);
}

namespace {

std::atomic<std::uint64_t> session_in_force{0};
// The session in which `client` was opened. Touched only under serial_lock.
LinkSession& client_session = never_destroyed<LinkSession>(LinkSession::current());

// A link whose port has hung up (a USB adapter pulled out) is not open: it never
// works again. Counting it closed makes the lazy re-open replace it, which closes
// it at once, so that the system can give the device its name back when it
// returns (Linux's usb-serial names a returning adapter ttyUSB1 while a handle on
// the old ttyUSB0 is open), and opens the port again as soon as its path opens.
bool client_open() { return client.port_open() && !link_health.reopen_due() && !port_hung_up(client.get()); }

// Opens a new `client` for `session`; a link still open (from an earlier session,
// the connect job's own, or a suspect one) is closed first, so that its handle is
// gone before the port is opened again.
bool open_for(const LinkSession& session, const ConnectionSettings& settings) {
    if (client.port_open()) client.reset();
    client_session = session;
    return init_modbus(settings);
}

}  // namespace

LinkSession LinkSession::current() { return LinkSession(session_in_force.load()); }

bool LinkSession::ended() const { return id_ != session_in_force.load(); }

void end_link_session() { ++session_in_force; }

bool _ensure_connected(const ConnectionSettings& settings, const LinkSession& session) {
    if (session.ended()) return false;
    return (client_open() && client_session == session) || open_for(session, settings);
}

void record_request(LineOutcome outcome, std::chrono::nanoseconds round_trip) {
    line_counter.record(outcome, round_trip);
    link_health.note(outcome);
}

bool is_link_open() {
    std::lock_guard<std::recursive_mutex> hold(serial_lock);
    return client_open() && !client_session.ended();
}

void drop_link() {
    std::lock_guard<std::recursive_mutex> hold(serial_lock);
    client.reset();
}

bool try_drop_link() {
    std::unique_lock<std::recursive_mutex> hold(serial_lock, std::try_to_lock);
    if (!hold.owns_lock()) return false;
    client.reset();
    return true;
}

bool reopen_link(const LinkSession& session) {
    std::lock_guard<std::recursive_mutex> hold(serial_lock);
    if (session.ended()) return false;
    return open_for(session, connection_settings.get());
}

std::string modbus_error_text(int errnum) {
    // libmodbus' own numbers map to fixed texts; the others would go through strerror.
    if (errnum >= MODBUS_ENOBASE) return modbus_strerror(errnum);
    return errno_text(errnum);
}

bool is_error_result(int errnum) {
    return (errnum >= EMBXILFUN && errnum <= EMBXGTAR) || errnum == EMBBADEXC;
}

}  // namespace tuner
