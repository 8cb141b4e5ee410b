/*
 * Performs one HTTP POST over a tcp::Socket. http_post parses the address, opens a Connection,
 * sends headers and body as one text, and feeds what arrives to an HttpResponseParser until that
 * has an answer or fails. Waiting goes through Connection::wait, which applies a limit per wait
 * and a deadline for the exchange. Inside Connection a failure travels as an optional text, none
 * meaning success, and http_post turns it into a failed Result.
 */
#include "tuning/http_post.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "tuning/http_url.h"
#include "tuning/tcp_socket.h"

namespace tuner {
namespace {

using Clock = std::chrono::steady_clock;
using Event = tcp::Socket::Event;

// One connection and the waits of its exchange.
class Connection {
  public:
    // The deadline starts running here, before the name is resolved, so time spent in the resolver
    // is taken from the exchange.
    explicit Connection(HttpWaits waits)
        : each_(waits.each), deadline_(Clock::now() + waits.whole), whole_(waits.whole) {}

    // Connects to the first address of `url` that takes the connection.
    std::optional<std::string> open(const HttpUrl& url) {
        std::string failure;
        const auto unresolved = tcp::resolve(url.host, url.port, [&](const tcp::Address& address) {
            const auto error = connect_to(address);
            // Each failing address overwrites the text of the one before, so the last failure is
            // the one reported.
            if (error) failure = "could not connect to " + url.authority + " (" + *error + ")";
            return !error;
        });
        if (unresolved) return "cannot resolve " + url.host + " (" + *unresolved + ")";
        // The socket decides, not the text: `failure` may still hold an earlier address's error
        // after a later one connected.
        return socket_.is_open() ? std::nullopt : std::optional<std::string>(failure);
    }

    std::optional<std::string> send_all(std::string_view bytes) {
        while (!bytes.empty()) {
            if (auto late = wait(Event::send, "no progress sending the request")) return late;
            const auto sent = socket_.send(bytes);
            if (sent.kind == tcp::Io::Kind::failed)
                return "the request could not be sent (" + sent.error + ")";
            // A send may take only part of the text. If 600 of 1000 bytes went out, the remaining
            // 400 wait for the next round.
            bytes.remove_prefix(sent.bytes);
        }
        return std::nullopt;
    }

    std::optional<std::string> receive(HttpResponseParser& parser) {
        char buf[16384];
        while (parser.state() == HttpResponseParser::State::need_more) {
            if (auto late = wait(Event::receive, "no answer")) return late;
            const auto got = socket_.receive(buf, sizeof buf);
            if (got.kind == tcp::Io::Kind::failed) return "the connection broke (" + got.error + ")";
            // Must come before the zero test below, where no bytes means that the peer has ended
            // the stream.
            if (got.kind == tcp::Io::Kind::again) continue;
            // Only the parser knows whether what has arrived so far is a whole answer, so the end
            // of the stream is passed on to it.
            if (got.bytes == 0) parser.finish();
            if (got.bytes > 0) parser.feed(std::string_view(buf, got.bytes));
        }
        if (parser.state() == HttpResponseParser::State::failed) return parser.error();
        return std::nullopt;
    }

  private:
    std::optional<std::string> connect_to(const tcp::Address& address) {
        const auto started = socket_.connect(address);
        if (started.kind == tcp::Io::Kind::failed) return started.error;
        if (started.kind == tcp::Io::Kind::done) return std::nullopt;
        if (auto late = wait(Event::connect, "no connection")) {
            // Gives up the unfinished attempt, so that open() does not take the socket for a
            // connected one.
            socket_.close();
            return late;
        }
        return socket_.connect_error();
    }

    // Waits for `event`, at most `each_` and not past the deadline. None when it
    // came; else what ran out.
    std::optional<std::string> wait(Event event, const char* what) {
        // Goes round again only after a wait cut short by the deadline; the next round finds the
        // deadline passed and reports it.
        for (;;) {
            const auto now = Clock::now();
            if (now >= deadline_) return "the exchange did not finish within " + duration_text(whole_);
            // Rounded up: rounding down would make the last fraction of a millisecond a zero wait
            // and spin until the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - now);
            // With `each_` at 180 s and 20 s left, the wait is 20 s and ends in the deadline's
            // text; with 300 s left it is 180 s and ends in the text built from `what`.
            const bool deadline_first = left < each_;
            const auto waited = socket_.wait(event, std::min(left, each_));
            if (waited.kind == tcp::Waited::Kind::ready) return std::nullopt;
            if (waited.kind == tcp::Waited::Kind::failed) return "waiting failed (" + waited.error + ")";
            // Timed out: a wait cut short by the deadline is reported as the deadline.
            if (!deadline_first) return std::string(what) + " within " + duration_text(each_);
        }
    }

    tcp::Socket socket_;
    std::chrono::milliseconds each_;
    Clock::time_point deadline_;
    // Kept for the error text only; the limit itself is enforced through `deadline_`.
    std::chrono::milliseconds whole_;
};

}  // namespace

std::string duration_text(std::chrono::milliseconds d) {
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

        // Content-Length counts bytes, not characters. `identity` asks for an uncompressed body,
        // and `close` fits a connection used for a single exchange.
        std::string request = "POST " + address->path + " HTTP/1.1\r\nHost: " + address->authority +
                              "\r\nContent-Type: " + std::string(content_type) +
                              "\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n";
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
