#include "instrument/modbus_link.h"

#include <atomic>
#include <cstring>

#include "instrument/serial_port.h"

namespace tuner {

void ModbusFree::operator()(modbus_t* ctx) const {
    if (modbus_get_socket(ctx) >= 0) modbus_close(ctx);
    modbus_free(ctx);
}

bool init_modbus(const ConnectionSettings& settings) {
    // libmodbus refuses an empty name itself, but prints a complaint on stderr.
    if (settings.SERIAL_PORT.empty()) return false;
    modbus_t* ctx = modbus_new_rtu(settings.SERIAL_PORT.c_str(), settings.BAUDRATE, 'N', 8, 1);
    if (!ctx) return false;
    modbus_set_debug(ctx, FALSE);
    modbus_set_error_recovery(ctx, MODBUS_ERROR_RECOVERY_NONE);
    modbus_set_response_timeout(ctx, static_cast<uint32_t>(TIMEOUT.count()), 0);
    client.reset(ctx);
    return modbus_connect(ctx) == 0;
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
bool client_open() { return client && modbus_get_socket(client.get()) >= 0 && !port_hung_up(client.get()); }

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
    return (client_open() && client_session == session) || open_for(session, settings);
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
    char buffer[256];
    return strerror_r(errnum, buffer, sizeof buffer);
}

bool is_error_result(int errnum) {
    return (errnum >= EMBXILFUN && errnum <= EMBXGTAR) || errnum == EMBBADEXC;
}

}  // namespace tuner
