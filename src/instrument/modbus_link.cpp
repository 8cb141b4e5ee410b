#include "instrument/modbus_link.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "instrument/serial_port.h"

namespace tuner {

void ModbusFree::operator()(modbus_t* ctx) const {
    if (modbus_get_socket(ctx) >= 0) modbus_close(ctx);
    modbus_free(ctx);
}

namespace {

// A new RTU context for `settings`, not opened yet; none when it cannot be made.
ModbusClient new_context(const ConnectionSettings& settings) {
    // libmodbus refuses an empty name itself, but prints a complaint on stderr.
    if (settings.SERIAL_PORT.empty()) return nullptr;
    ModbusClient ctx(modbus_new_rtu(settings.SERIAL_PORT.c_str(), settings.BAUDRATE, 'N', 8, 1));
    if (!ctx) return nullptr;
    modbus_set_debug(ctx.get(), FALSE);
    modbus_set_error_recovery(ctx.get(), MODBUS_ERROR_RECOVERY_NONE);
    modbus_set_response_timeout(ctx.get(), static_cast<uint32_t>(TIMEOUT.count()), 0);
    return ctx;
}

}  // namespace

bool init_modbus(const ConnectionSettings& settings) {
    ModbusClient ctx = new_context(settings);
    if (!ctx) return false;
    client = std::move(ctx);
    return modbus_connect(client.get()) == 0;
}

namespace {

std::atomic<std::uint64_t> session_in_force{0};
// The session in which `client` was opened. Touched only under serial_lock.
LinkSession& client_session = never_destroyed<LinkSession>(LinkSession::current());

bool client_open() { return client && modbus_get_socket(client.get()) >= 0; }

// The link's port hung up (its adapter was pulled out): replaced by a new link as
// soon as its path opens again. Until then the dead link stays, so that requests
// fail on it with the port's own error, as they did when it went.
void replace_if_it_opens(const ConnectionSettings& settings) {
    ModbusClient fresh = new_context(settings);
    if (fresh && modbus_connect(fresh.get()) == 0) client = std::move(fresh);
}

// Opens a new `client` for `session`; a link still open (from an earlier session,
// or the connect job's own) is closed first.
bool open_for(const LinkSession& session, const ConnectionSettings& settings) {
    if (client_open()) client.reset();
    client_session = session;
    return init_modbus(settings);
}

}  // namespace

LinkSession LinkSession::current() { return LinkSession(session_in_force.load()); }

bool LinkSession::ended() const { return id_ != session_in_force.load(); }

void end_link_session() { ++session_in_force; }

bool _ensure_connected(const ConnectionSettings& settings, const LinkSession& session) {
    if (session.ended()) return false;
    if (!client_open() || !(client_session == session)) return open_for(session, settings);
    // The same session, so the same settings the link was opened with.
    if (port_hung_up(client.get())) replace_if_it_opens(settings);
    return true;
}

bool is_link_open() {
    std::lock_guard<std::recursive_mutex> hold(serial_lock);
    return client_open() && !port_hung_up(client.get()) && !client_session.ended();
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
    char buffer[256];
    return strerror_r(errnum, buffer, sizeof buffer);
}

bool is_error_result(int errnum) {
    return (errnum >= EMBXILFUN && errnum <= EMBXGTAR) || errnum == EMBBADEXC;
}

}  // namespace tuner
