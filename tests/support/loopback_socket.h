#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

// A blocking TCP socket of a test's own server on 127.0.0.1, over the system's
// sockets; closed with its object.
class LoopbackSocket {
  public:
    // A socket bound to 127.0.0.1 at a port nobody uses. It refuses connections until
    // listen().
    static LoopbackSocket bound();

    LoopbackSocket() = default;  // none
    ~LoopbackSocket();
    LoopbackSocket(LoopbackSocket&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

    explicit operator bool() const { return handle_ != -1; }
    // The port a bound socket has.
    int port() const;

    void listen();
    // The next connection, once one comes; none when accepting failed.
    LoopbackSocket accept();
    // Wakes a thread waiting in accept(), from another thread. It may wake with a
    // connection: the server must keep its own note that it is stopping.
    void stop_accepting();

    // Receives up to `size` bytes; 0 or less at the end of the stream or on an error.
    std::ptrdiff_t receive(char* buffer, std::size_t size);
    // Sends a prefix of `bytes`, as much as the system takes; 0 or less once the peer
    // has gone.
    std::ptrdiff_t send(std::string_view bytes);

  private:
    explicit LoopbackSocket(std::intptr_t handle) : handle_(handle) {}

    std::intptr_t handle_ = -1;  // a descriptor or a Winsock SOCKET; -1 for none on both
};
