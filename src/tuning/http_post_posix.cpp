// The POSIX socket edge of the tuning client (a Windows build replaces this file).
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>

#include "tuning/http_post.h"
#include "tuning/http_url.h"

namespace tuner {
namespace {

using Clock = std::chrono::steady_clock;

// strerror_r comes in a GNU form (returns the text) and an XSI form (fills buf).
[[maybe_unused]] std::string error_text(const char* text, const char*) { return text; }
// The return type of strerror_r selects the overload: a char pointer takes the one above, an int
// this one. One of the two stays unused on a given platform, hence maybe_unused.
[[maybe_unused]] std::string error_text(int, const char* buf) { return buf; }
// `buf` starts as an empty string, so the int form yields a terminated text even if the call
// writes nothing.
std::string errno_text(int err) {
    char buf[256] = "";
    return error_text(strerror_r(err, buf, sizeof buf), buf);
}

// One connection and the waits of its exchange.
class Connection {
  public:
    // The whole-exchange clock starts at construction, so name resolution and every address tried
    // share one deadline.
    explicit Connection(HttpWaits waits)
        : each_(waits.each), deadline_(Clock::now() + waits.whole), whole_(waits.whole) {}
    // Closes the descriptor on every way out of http_post, early returns and exceptions included.
    ~Connection() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would hold the same descriptor and close it a second time.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects to the first address of `url` that takes the connection.
    std::optional<std::string> open(const HttpUrl& url) {
        addrinfo hints{};
        // Accepts both IPv4 and IPv6 addresses; the stream type below keeps the resolver from
        // listing an address again for other socket types.
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (const int rc = ::getaddrinfo(url.host.c_str(), url.port.c_str(), &hints, &found); rc != 0)
            return "cannot resolve " + url.host + " (" + ::gai_strerror(rc) + ")";
        std::string failure;
        // Tries the addresses in the resolver's order and stops at the first that connects. The
        // list is freed only afterwards, since `a` points into it.
        for (const addrinfo* a = found; a; a = a->ai_next) {
            const auto error = connect_to(*a);
            if (!error) break;
            failure = "could not connect to " + url.authority + " (" + *error + ")";
        }
        ::freeaddrinfo(found);
        // connect_to leaves `fd_` at -1 after a failure, so the descriptor tells the outcome even
        // when `failure` holds the text of an earlier address.
        return fd_ >= 0 ? std::nullopt : std::optional<std::string>(failure);
    }

    std::optional<std::string> send_all(std::string_view bytes) {
        while (!bytes.empty()) {
            if (auto late = wait(POLLOUT, "no progress sending the request")) return late;
            // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise
            // SIGPIPE, which by default ends the process; with it the call fails with EPIPE.
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            // These three codes mean that nothing was sent this time, not that the connection is
            // lost: the loop waits and tries the same bytes again.
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return "the request could not be sent (" + errno_text(errno) + ")";
            // The kernel may accept fewer bytes than offered; only those are dropped, and the rest
            // goes out in later rounds.
            if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return std::nullopt;
    }

    std::optional<std::string> receive(HttpResponseParser& parser) {
        char buf[16384];
        // The parser ends the loop once it has a complete answer or an error, so a server that
        // keeps the connection open does not delay the result.
        while (parser.state() == HttpResponseParser::State::need_more) {
            if (auto late = wait(POLLIN, "no answer")) return late;
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return "the connection broke (" + errno_text(errno) + ")";
            // recv returns 0 when the peer has closed its side. A negative result with a retryable
            // code passes both tests and leads back to the wait.
            if (n == 0) parser.finish();
            if (n > 0) parser.feed(std::string_view(buf, static_cast<std::size_t>(n)));
        }
        if (parser.state() == HttpResponseParser::State::failed) return parser.error();
        return std::nullopt;
    }

  private:
    // Connects one non-blocking socket. On return `fd_` is either a connected descriptor or -1,
    // which open() and the destructor rely on.
    std::optional<std::string> connect_to(const addrinfo& a) {
        const int fd = ::socket(a.ai_family, a.ai_socktype, a.ai_protocol);
        if (fd < 0) return errno_text(errno);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        // Set before connecting because wait() polls `fd_`.
        fd_ = fd;
        std::optional<std::string> error;
        if (::connect(fd, a.ai_addr, a.ai_addrlen) != 0) {
            // On a non-blocking socket EINPROGRESS means that the attempt is under way; another
            // code means that it has already failed.
            if (errno != EINPROGRESS) {
                error = errno_text(errno);
            } else if (auto late = wait(POLLOUT, "no connection")) {
                error = late;
            } else {
                // Writability says only that the attempt has ended. SO_ERROR holds how: 0 for a
                // connection, else the error code.
                int err = 0;
                socklen_t len = sizeof err;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                if (err != 0) error = errno_text(err);
            }
        }
        // Closed here, so that the next address starts with a new socket and no descriptor leaks.
        if (error) {
            ::close(fd);
            fd_ = -1;
        }
        return error;
    }

    // Waits until the socket is ready for `events`, at most `each_` and not past the
    // deadline. None when ready; else what ran out.
    std::optional<std::string> wait(short events, const char* what) {
        // Repeats after a signal has interrupted poll or after the deadline has shortened the
        // wait; the time left is computed anew in each round.
        for (;;) {
            const auto now = Clock::now();
            if (now >= deadline_) return "the exchange did not finish within " + duration_text(whole_);
            // Rounding up keeps a remainder of 0.4 ms from becoming a zero time-out, which would
            // make the loop spin.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - now);
            // Decides which limit a time-out is blamed on. With 5 s left and `each_` at 180 s,
            // poll waits 5 s and the next round reports the deadline.
            const bool deadline_first = left < each_;
            pollfd p{fd_, events, 0};
            const int rc = ::poll(&p, 1, static_cast<int>(std::min(left, each_).count()));
            // poll also reports POLLERR and POLLHUP here, though not asked for; the caller's next
            // socket call then brings out the actual error.
            if (rc > 0) return std::nullopt;
            if (rc == 0 && !deadline_first) return std::string(what) + " within " + duration_text(each_);
            if (rc < 0 && errno != EINTR) return "waiting failed (" + errno_text(errno) + ")";
        }
    }

    int fd_ = -1;
    std::chrono::milliseconds each_;
    Clock::time_point deadline_;
    std::chrono::milliseconds whole_;
};

}  // namespace

std::string duration_text(std::chrono::milliseconds d) {
    // 180000 divides evenly and gives "180 s"; 1500 leaves 500 over and stays in milliseconds.
    if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
    return std::to_string(d.count()) + " ms";
}

Result<HttpAnswer> http_post(const std::string& url, std::string_view content_type, std::string_view body,
                             HttpWaits waits, HttpLimits limits) {
    try {
        const auto address = parse_http_url(url);
        if (!address) return Result<HttpAnswer>::fail("invalid server address " + url);
        Connection connection(waits);
        if (auto error = connection.open(*address)) return Result<HttpAnswer>::fail(*error);

        std::string request = "POST " + address->path + " HTTP/1.1\r\nHost: " + address->authority +
                              "\r\nContent-Type: " + std::string(content_type) +
                              "\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n";
        // Headers and body share one buffer, so send_all handles a partial send of either in the
        // same way.
        request.append(body);
        if (auto error = connection.send_all(request)) return Result<HttpAnswer>::fail(*error);

        HttpResponseParser parser(limits);
        if (auto error = connection.receive(parser)) return Result<HttpAnswer>::fail(*error);
        return Result<HttpAnswer>::ok(HttpAnswer{parser.status(), parser.reason(), parser.body()});
    } catch (const std::exception& e) {  // running out of memory while building the request
        return Result<HttpAnswer>::fail(e.what());
    }
}

}  // namespace tuner
