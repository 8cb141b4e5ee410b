#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "base/guarded.h"
#include "base/settings.h"
#include "instrument/line_stats.h"
#include "instrument/modbus_context.h"

namespace tuner {

// A libmodbus RTU context and whether its port is open. libmodbus cannot say the
// latter on every platform (modbus_get_socket stays -1 on Windows while the port
// is open), and a link that took itself for closed would open its port again for
// every request: Windows opens a COM port for one handle only, so every request
// after the first would fail. Freeing closes the port first when it is open.
class ModbusClient {
  public:
    ModbusClient() = default;
    ~ModbusClient() { reset(); }
    ModbusClient(const ModbusClient&) = delete;
    ModbusClient& operator=(const ModbusClient&) = delete;

    modbus_t* get() const { return ctx_; }
    explicit operator bool() const { return ctx_ != nullptr; }
    // True from a successful connect() until the context goes.
    bool port_open() const { return open_; }
    // Opens the port of the context and prepares it (port_prepare); true when it
    // opened. Keeps why not in last_open_failure, naming the port `typed` as the
    // operator typed it; a success clears it.
    bool connect(const std::string& typed);
    // Closes the port if it is open, frees the context, and takes `ctx` (not open) instead.
    void reset(modbus_t* ctx = nullptr);

  private:
    modbus_t* ctx_ = nullptr;
    bool open_ = false;
};

// Serialises every exchange on the serial line. Re-entrant, but no path takes it
// twice on one thread. Never destroyed: detached jobs may hold it while the
// process ends.
inline std::recursive_mutex& serial_lock = never_destroyed<std::recursive_mutex>();

// The Modbus RTU connection, or none. Touched only while serial_lock is held.
// Three states: none; a context whose port is open; a context whose open failed.
inline ModbusClient& client = never_destroyed<ModbusClient>();

// The operator's use of the link is cut into sessions: stopping the connection,
// changing the settings and closing the window each end the session in force and
// begin the next. A job takes the session in force when it is started and hands it
// to every operation; under serial_lock, before each request, an operation of an
// ended session sends nothing and fails as if the link could not be opened. So a
// stop or a settings change takes effect at the next request of every job, without
// the window waiting for the line, and a job started under the old settings never
// talks over the link opened with the new ones.
class LinkSession {
  public:
    // The session in force now.
    static LinkSession current();
    // True once the session has ended.
    bool ended() const;
    bool operator==(const LinkSession& other) const { return id_ == other.id_; }

  private:
    explicit LinkSession(std::uint64_t id) : id_(id) {}
    std::uint64_t id_;
};

// Ends the session in force and begins the next. Never waits: it does not take
// serial_lock.
void end_link_session();

// All of these expect serial_lock to be held by the caller.
//
// Replaces `client` with a new RTU context for the port and rate of `settings`,
// 8N1, response time-out TIMEOUT, libmodbus debug output off, and opens it; true
// when the port opened. Opening sends nothing to the controller. The context it
// replaces is closed if its port is open still (one that has hung up), before the
// new one opens. When the context cannot even be created (an empty port name, for
// one) `client` keeps its previous value and the result is false.
bool init_modbus(const ConnectionSettings& settings);
// True when `client` is open for `session`, after re-opening it with `settings` if
// it was not open, was opened in an earlier session (whose settings may be gone), or
// is suspect: its port has hung up (a USB adapter pulled out, see port_hung_up), or
// its requests met a port fault or time-outs in a row (see LinkHealth). Such a link
// is closed by the re-open, and the port opens again by itself once it is back.
// False, with nothing done, when `session` has ended.
bool _ensure_connected(const ConnectionSettings& settings, const LinkSession& session);
// Counts one request on the line (line_counter) and holds its outcome against the
// link (LinkHealth). `round_trip` is read only for replies.
void record_request(LineOutcome outcome, std::chrono::nanoseconds round_trip);

// Takes serial_lock itself; may be called from any thread.
//
// Whether a link of the session in force is open now (the status job's question).
// A link left over from an ended session counts as closed: no job may use it; so
// does one whose port has hung up.
bool is_link_open();
// Closes the link if one exists, ignoring failures, and sets `client` to none.
// Waits for the current holder of serial_lock, so it belongs on a job thread.
void drop_link();
// The same without waiting: false, with nothing done, while a job holds serial_lock
// (a request against a silent controller holds it for a response time-out and the
// line guard after it).
// For the program's end, where the port closes with the process anyway.
bool try_drop_link();
// The connect job's fresh start: within one hold of serial_lock, closes any link
// and opens a new one for `session` with the connection settings in force; true
// when the port opened. False, with the link untouched, when `session` has ended.
bool reopen_link(const LinkSession& session = LinkSession::current());

// How many times a port has been opened in this process: one link, however many
// requests it serves, is one open.
std::uint64_t link_opens();

// libmodbus' text for an error number, safe to call from several threads at once
// (modbus_strerror is not: it falls back on strerror).
std::string modbus_error_text(int errnum);

// How libmodbus failures are reported:
// - error results: the slave answered with a Modbus exception (illegal function,
//   illegal data address, server failure, ... and a malformed exception reply);
// - raised errors: everything else, i.e. time-out, bad CRC, reply from another
//   slave, a port fault, and a request we refuse to send because its slave address
//   or value cannot be encoded.
// A read answered with a valid frame that does not carry the registers asked for
// (libmodbus: "Invalid data") counts as an answer with no data.
bool is_error_result(int errnum);

}  // namespace tuner
