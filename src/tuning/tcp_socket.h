#pragma once

// The operating system's TCP sockets, as far as the tuning client uses them: one
// connection that never blocks, waits bounded by the caller, and the system's own
// words for what went wrong. The rest of the client (http_post.cpp) is the same on
// every platform.
//
// Not Qt Network: Qt 5.15's QNetworkAccessManager puts no cap on the status line and
// headers and unpacks compressed answers itself, while this client reads at most
// 32 KiB of head and 293 KiB of body, refuses compressed answers and never reads the
// body of an answer outside 2xx.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tuner::tcp {

// One address a host name resolved to, in the system's own form.
struct Address;

// Resolves `host` and `port` (a decimal number) for TCP, any address family, and
// hands the addresses to `use` in the system's order until `use` returns true. None
// when the name resolved; else the resolver's words for why not.
std::optional<std::string> resolve(const std::string& host, const std::string& port,
                                   const std::function<bool(const Address&)>& use);

// What one call that does not block did.
struct Io {
    enum class Kind {
        done,    // `bytes` moved; for receive, 0 is the end of the stream
        again,   // nothing for now: wait, then call again
        failed,  // see `error`
    };
    Kind kind = Kind::done;
    std::size_t bytes = 0;
    std::string error;  // the system's words
};

// How a wait ended.
struct Waited {
    enum class Kind { ready, timed_out, failed };
    Kind kind = Kind::ready;
    std::string error;  // when failed: the system's words
};

// A TCP connection that does not block, not inherited by child processes; closed
// with its object.
class Socket {
  public:
    Socket() = default;
    ~Socket() { close(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool is_open() const { return handle_ != -1; }

    // Opens a socket for `address` and starts connecting it: done when connected at
    // once, again while the connection is under way (wait for `connect`, then ask
    // connect_error), failed with the socket closed.
    Io connect(const Address& address);
    // Once a connection under way has finished: none when it is up; else why not, and
    // the socket is closed.
    std::optional<std::string> connect_error();

    enum class Event {
        connect,  // the connection under way has finished, either way
        send,     // there is room to send
        receive,  // there is data or the end of the stream to receive
    };
    // Waits at most `limit` for `event`. A signal does not end the wait early.
    Waited wait(Event event, std::chrono::milliseconds limit);

    // Sends a prefix of `bytes`, as much as the system takes now.
    Io send(std::string_view bytes);
    // Receives up to `size` bytes into `buffer`.
    Io receive(char* buffer, std::size_t size);

    void close();

  private:
    std::intptr_t handle_ = -1;  // a descriptor or a Winsock SOCKET; -1 for none on both
};

}  // namespace tuner::tcp
