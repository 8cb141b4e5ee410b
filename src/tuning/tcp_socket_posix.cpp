/*
 * Implements the socket interface with POSIX calls on a non-blocking descriptor. resolve hands
 * each address to a callback, which can pass it to connect; a connection under way is then waited
 * for and checked with connect_error before sending or receiving. Calls that would block report
 * again, and the caller goes back to wait.
 */
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "tuning/tcp_socket.h"

namespace tuner::tcp {

// Refers into the list that resolve frees on return, so it must not be kept beyond the callback.
struct Address {
    const addrinfo& info;
};

namespace {

// strerror_r comes in a GNU form (returns the text) and an XSI form (fills buf).
[[maybe_unused]] std::string error_text(const char* text, const char*) { return text; }
// The return type of strerror_r picks the overload, which leaves the other one unused.
[[maybe_unused]] std::string error_text(int, const char* buf) { return buf; }
std::string errno_text(int err) {
    char buf[256] = "";
    return error_text(strerror_r(err, buf, sizeof buf), buf);
}

// An interrupted call counts as one to repeat, not as a failure.
bool transient(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

Io failed(int err) { return Io{Io::Kind::failed, 0, errno_text(err)}; }

}  // namespace

std::optional<std::string> resolve(const std::string& host, const std::string& port,
                                   const std::function<bool(const Address&)>& use) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0)
        return std::string(::gai_strerror(rc));
    // Frees the list even when the callback throws.
    const std::unique_ptr<addrinfo, void (*)(addrinfo*)> owned(found, ::freeaddrinfo);
    for (const addrinfo* a = found; a; a = a->ai_next)
        if (use(Address{*a})) break;
    // Also returned when the callback accepted none of the addresses; only a failed lookup gives a
    // text.
    return std::nullopt;
}

Io Socket::connect(const Address& address) {
    // Lets one object try address after address.
    close();
    const addrinfo& a = address.info;
    const int fd = ::socket(a.ai_family, a.ai_socktype, a.ai_protocol);
    if (fd < 0) return failed(errno);
    handle_ = fd;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (::connect(fd, a.ai_addr, a.ai_addrlen) == 0) return Io{};
    // Saved first, because close may change errno.
    const int err = errno;
    if (err == EINPROGRESS) return Io{Io::Kind::again, 0, {}};
    close();
    return failed(err);
}

std::optional<std::string> Socket::connect_error() {
    // Reading SO_ERROR also clears it, so a second call would not see the same error.
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(static_cast<int>(handle_), SOL_SOCKET, SO_ERROR, &err, &len);
    if (err == 0) return std::nullopt;
    close();
    return errno_text(err);
}

Waited Socket::wait(Event event, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    // A fixed end time makes a wait resumed after a signal last only for the remainder.
    const auto until = Clock::now() + limit;
    // A connection attempt that finishes, either way, makes the socket writable.
    pollfd p{static_cast<int>(handle_), static_cast<short>(event == Event::receive ? POLLIN : POLLOUT), 0};
    for (;;) {
        // Rounded up, so that a last 0.4 ms is waited for as 1 ms and not reported as a timeout
        // too early. A negative value would make poll wait without limit, hence the 0 below.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        const int rc = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        // An error or hang-up also counts as ready; the call that follows reports it.
        if (rc > 0) return Waited{};
        if (rc == 0) return Waited{Waited::Kind::timed_out, {}};
        if (errno != EINTR) return Waited{Waited::Kind::failed, errno_text(errno)};
    }
}

Io Socket::send(std::string_view bytes) {
    // A server that has gone must give an error here, not SIGPIPE.
    const ssize_t n = ::send(static_cast<int>(handle_), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // May be fewer bytes than given; the caller sends the rest.
    if (n >= 0) return Io{Io::Kind::done, static_cast<std::size_t>(n), {}};
    if (transient(errno)) return Io{Io::Kind::again, 0, {}};
    return failed(errno);
}

Io Socket::receive(char* buffer, std::size_t size) {
    const ssize_t n = ::recv(static_cast<int>(handle_), buffer, size, 0);
    if (n >= 0) return Io{Io::Kind::done, static_cast<std::size_t>(n), {}};
    if (transient(errno)) return Io{Io::Kind::again, 0, {}};
    return failed(errno);
}

void Socket::close() {
    if (handle_ != -1) ::close(static_cast<int>(handle_));
    // Makes a repeated close, such as the destructor's, do nothing.
    handle_ = -1;
}

}  // namespace tuner::tcp
