#include "tuning_server.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/json_text.h"
#include "client_places.h"
#include "compute_pool.h"
#include "listen_options.h"
#include "tuning_answer.h"

namespace tuner {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

constexpr const char* JSON_TYPE = "application/json; charset=utf-8";
constexpr std::uint32_t MAX_HEADER_BYTES = 16 * 1024;
constexpr std::size_t READ_CHUNK = 64 * 1024;
// Once the service stops, how long an answer may take to leave.
constexpr milliseconds STOP_GRACE{1000};
// After accepting failed (no descriptors left, say), before the next try.
constexpr milliseconds ACCEPT_PAUSE{100};

const char* const BUSY_TEXT = "服务繁忙，请稍后再试";
const char* const STOPPING_TEXT = "服务正在停止，请稍后再试";

using Body = http::basic_dynamic_body<beast::flat_buffer>;

// An answer as it goes out, with what the log tells of it.
struct Answer {
    int status = 500;
    std::string body;
    std::optional<std::size_t> records;
    std::string outcome;
};

Answer error_answer(int status, const std::string& text, std::string outcome) {
    return {status, write_json(Map{{"error", text}}), std::nullopt, std::move(outcome)};
}

Answer refusal(int status, std::string outcome) {
    const std::string text =
        status == 413
            ? "请求过大，最多接受 " + std::to_string(MAX_REQUEST_BYTES >> 20) + " MB"
            : "无法处理的请求（HTTP " + std::to_string(status) + "），请以 POST /ai/pid 提交 JSON 文档";
    return error_answer(status, text, std::move(outcome));
}

// The answer to a whole request body; runs on a compute thread.
Answer computed_answer(const TuningServer::Road& road, std::string_view body) {
    try {
        const ServiceReply reply = road(body);
        Answer out;
        out.status = reply.status;
        if (reply.status != 400) out.records = reply.records;
        if (reply.body.contains("error")) {
            out.outcome = "error " + reply.reason;
        } else {
            for (const char* key : {"p1", "p2", "rt", "ctl"}) {
                const auto value = reply.body.find(key);
                out.outcome += (out.outcome.empty() ? "" : " ") + std::string(key) + "=" +
                               (value == reply.body.end() ? "-" : value->dump());
            }
        }
        out.body = write_json(reply.body);
        return out;
    } catch (const std::exception& e) {  // running out of memory, a text the writer refuses
        return error_answer(500, std::string("调优服务内部错误：") + e.what(), "error internal");
    }
}

std::string seconds_text(milliseconds d) {
    const long long tenths = (d.count() + 50) / 100;
    return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + " s";
}

bool is_http_error(const beast::error_code& ec) {
    return ec.category() == http::make_error_code(http::error::bad_target).category();
}

}  // namespace

class Connection;

// The listener, the connections and the compute threads. Everything but the pool is
// the I/O thread's alone.
class HttpService {
  public:
    HttpService(ServiceLimits limits, std::function<void(const RequestEntry&)> log, TuningServer::Road road)
        : limits(limits),
          road(std::move(road)),
          log_(std::move(log)),
          places_(limits.connections, limits.connections_per_client),
          pool(std::min(std::max(limits.compute_threads, 1u), machine_cores()), limits.queued_requests) {}

    int listen(const std::string& host, int port);
    void run();
    void stop() {
        net::post(io, [this] { begin_stop(); });
    }

    void log(const std::string& client, std::optional<std::size_t> records, int status, std::string outcome,
             milliseconds took) {
        if (log_) log_(RequestEntry{std::time(nullptr), client, records, status, std::move(outcome), took});
    }
    void enter(Connection* c) { connections_.insert(c); }
    void leave(Connection* c, const std::string& client);

    const ServiceLimits limits;
    const TuningServer::Road road;
    bool stopping = false;

  private:
    void accept();
    void admit(tcp::socket socket);
    void begin_stop();

    // Declared before the I/O context: connections that its handlers still hold at
    // its end leave these.
    std::function<void(const RequestEntry&)> log_;
    ClientPlaces places_;
    std::unordered_set<Connection*> connections_;

  public:
    net::io_context io{1};
    ComputePool pool;

  private:
    tcp::acceptor acceptor_{io};
    net::steady_timer accept_pause_{io};
    net::steady_timer stop_grace_{io};
};

// One client connection: requests read whole within their deadlines, computed in the
// pool, answered, then the next request or the close.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(HttpService& service, tcp::socket socket, std::string client)
        : service_(service), stream_(std::move(socket)), client_(std::move(client)) {
        service_.enter(this);
    }
    ~Connection() { service_.leave(this, client_); }

    void start() { wait_for_request(); }

    // The service stops: a request not yet whole is refused by closing; one being
    // computed is answered.
    void stop() {
        if (phase_ == Phase::reading) note_closed("the service is stopping");
        if (phase_ != Phase::computing && phase_ != Phase::writing) close();
    }
    // The stop's grace is over: an answer not yet taken is dropped.
    void stop_writing() {
        if (phase_ == Phase::writing) close();
    }

  private:
    enum class Phase { waiting, reading, computing, writing, lingering, closed };

    void wait_for_request() {
        phase_ = Phase::waiting;
        if (service_.stopping) return close();
        if (buffer_.size() > 0) return begin_request();  // sent right after the last one
        stream_.expires_after(service_.limits.idle);
        stream_.async_read_some(buffer_.prepare(READ_CHUNK),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    // Idle too long, closed by the client, or the stop.
                                    if (ec || self->phase_ != Phase::waiting) return;
                                    self->buffer_.commit(n);
                                    self->begin_request();
                                });
    }

    void begin_request() {
        phase_ = Phase::reading;
        started_ = Clock::now();
        body_unread_ = true;
        parser_.emplace();
        parser_->header_limit(MAX_HEADER_BYTES);
        parser_->body_limit(MAX_REQUEST_BYTES);
        deadline_ = started_ + service_.limits.header;
        stream_.expires_at(deadline_);
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_header(ec); });
    }

    void on_header(beast::error_code ec) {
        if (phase_ != Phase::reading) return;
        if (ec) return read_failed(ec);
        // A body of unknown length (chunked) has the time of the largest.
        deadline_ = due(parser_->content_length().value_or(MAX_REQUEST_BYTES));
        stream_.expires_at(deadline_);
        if (parser_->is_done()) return on_request(ec);  // no body
        if (!beast::iequals(parser_->get()[http::field::expect], "100-continue")) return read_body();
        static const std::string go_on = "HTTP/1.1 100 Continue\r\n\r\n";
        net::async_write(stream_, net::buffer(go_on),
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (self->phase_ != Phase::reading) return;
                             if (ec) return self->read_failed(ec);
                             self->read_body();
                         });
    }

    // The body as it comes, each piece within the time its bytes so far are allowed: a
    // client that announces a large body and then dribbles is as late as one that
    // dribbles a small one, not late only at the end of its large one.
    void read_body() {
        stream_.expires_at(std::min(deadline_, due(body_bytes() + READ_CHUNK)));
        http::async_read_some(stream_, buffer_, *parser_,
                              [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                  if (self->phase_ != Phase::reading) return;
                                  if (ec || self->parser_->is_done()) return self->on_request(ec);
                                  self->read_body();
                              });
    }

    std::uint64_t body_bytes() const { return parser_->get().body().size(); }

    void read_failed(const beast::error_code& ec) {
        if (ec == http::error::body_limit) return send(refusal(413, "error too_large"));
        if (ec == beast::error::timeout && !parser_->is_header_done())
            return note_closed("header not complete within " + seconds_text(time_to(deadline_)));
        if (ec == beast::error::timeout) {
            const auto length = parser_->content_length();
            return note_closed("body too slow, " + std::to_string(body_bytes()) + " of " +
                               (length ? std::to_string(*length) : std::string("?")) + " bytes in " +
                               seconds_text(elapsed()));
        }
        if (ec == http::error::end_of_stream || ec == http::error::partial_message || !is_http_error(ec))
            return note_closed("the client ended the connection within its request (" + ec.message() + ")");
        send(refusal(400, "error bad_http"));
    }

    void on_request(beast::error_code ec) {
        if (ec) return read_failed(ec);
        body_unread_ = false;
        const auto& request = parser_->get();
        keep_alive_ = request.keep_alive();
        const beast::string_view target = request.target();
        if (request.method() != http::verb::post || target.substr(0, target.find('?')) != "/ai/pid")
            return send(refusal(404, "error not_found"));
        compute();
    }

    void compute() {
        phase_ = Phase::computing;
        const bool taken = service_.pool.try_submit(
            [self = shared_from_this(), work = net::make_work_guard(service_.io)](bool run) mutable {
                Answer answer = run ? computed_answer(self->service_.road, self->body())
                                    : error_answer(503, STOPPING_TEXT, "error stopping");
                net::io_context& io = self->service_.io;
                net::post(io, [self = std::move(self), answer = std::move(answer)]() mutable {
                    self->send(std::move(answer));
                });
                work.reset();  // only now may the I/O thread run out of work
            });
        if (!taken)
            send(service_.stopping ? error_answer(503, STOPPING_TEXT, "error stopping")
                                   : error_answer(503, BUSY_TEXT, "error busy"));
    }

    // The request's body; read by a compute thread while the I/O thread leaves the
    // connection alone.
    std::string_view body() const {
        const auto data = parser_->get().body().data();
        return std::string_view(static_cast<const char*>(data.data()), data.size());
    }

    void send(Answer answer) {
        if (phase_ == Phase::closed) return;
        phase_ = Phase::writing;
        parser_.reset();
        records_ = answer.records;
        outcome_ = std::move(answer.outcome);
        response_ = {};
        response_.version(11);
        response_.result(static_cast<unsigned>(answer.status));
        response_.set(http::field::content_type, JSON_TYPE);
        response_.body() = std::move(answer.body);
        response_.keep_alive(keep_alive_ && !body_unread_ && !service_.stopping);
        response_.prepare_payload();
        milliseconds allowed = time_allowed(service_.limits, response_.body().size());
        if (service_.stopping) allowed = std::min(allowed, STOP_GRACE);
        written_by_ = Clock::now() + allowed;
        stream_.expires_at(written_by_);
        http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->on_written(ec);
        });
    }

    void on_written(const beast::error_code& ec) {
        if (ec) {
            const std::string answer = "answer " + std::to_string(response_.result_int());
            if (ec == beast::error::timeout)
                note_closed(answer + " not taken within " + seconds_text(time_to(written_by_)));
            else if (phase_ == Phase::closed)
                note_closed(answer + " not taken before the stop");
            else
                note_closed(answer + " not taken, the client went away (" + ec.message() + ")");
            return;
        }
        service_.log(client_, records_, response_.result_int(), outcome_, elapsed());
        if (response_.keep_alive()) return wait_for_request();
        linger();
    }

    // Ends the connection after its answer. Where the request was refused before its
    // body was read, the client may still be sending it and only then read the answer:
    // closing with its bytes unread would reset the connection and lose the answer, so
    // the rest is read and discarded, at the pace a body must keep and no longer than
    // the largest one may take.
    void linger() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        if (!body_unread_ || service_.stopping) return close();
        phase_ = Phase::lingering;
        deadline_ = due(MAX_REQUEST_BYTES);
        discarded_ = buffer_.size();
        discard();
    }

    void discard() {
        buffer_.consume(buffer_.size());
        stream_.expires_at(std::min(deadline_, due(discarded_ + READ_CHUNK)));
        stream_.async_read_some(buffer_.prepare(READ_CHUNK),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    if (ec || self->phase_ != Phase::lingering) return;
                                    self->buffer_.commit(n);
                                    self->discarded_ += n;
                                    self->discard();
                                });
    }

    // Logs the request as ended without an answer.
    void note_closed(const std::string& why) {
        service_.log(client_, std::nullopt, 0, "closed: " + why, elapsed());
    }

    void close() {
        phase_ = Phase::closed;
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

    milliseconds elapsed() const { return std::chrono::duration_cast<milliseconds>(Clock::now() - started_); }
    // When a request whose body has `bytes` must be in whole.
    Clock::time_point due(std::uint64_t bytes) const {
        return started_ + time_allowed(service_.limits, bytes);
    }
    milliseconds time_to(Clock::time_point t) const {
        return std::chrono::duration_cast<milliseconds>(t - started_);
    }

    HttpService& service_;
    beast::tcp_stream stream_;
    const std::string client_;
    beast::flat_buffer buffer_;
    Phase phase_ = Phase::waiting;
    Clock::time_point started_;   // the request's first byte
    Clock::time_point deadline_;  // for the whole request
    Clock::time_point written_by_;
    bool body_unread_ = false;     // the request's body is still to come, or on its way
    std::uint64_t discarded_ = 0;  // bytes of a refused request read and dropped
    bool keep_alive_ = false;
    std::optional<http::request_parser<Body>> parser_;
    http::response<http::string_body> response_;
    std::optional<std::size_t> records_;
    std::string outcome_;
};

int HttpService::listen(const std::string& host, int port) {
    tcp::resolver resolver(io);
    beast::error_code ec;
    const auto found = resolver.resolve(host, std::to_string(port),
                                        tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || found.empty()) throw std::runtime_error("cannot resolve " + host + " (" + ec.message() + ")");
    const tcp::endpoint at = found.begin()->endpoint();
    try {
        acceptor_.open(at.protocol());
        set_listen_options(acceptor_);
        acceptor_.bind(at);
        acceptor_.listen(net::socket_base::max_listen_connections);
        return acceptor_.local_endpoint().port();
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + " (" + e.what() +
                                 ")");
    }
}

void HttpService::run() {
    if (acceptor_.is_open()) accept();
    io.run();
    pool.join();
}

void HttpService::accept() {
    acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (stopping) return;
        if (ec) {
            accept_pause_.expires_after(ACCEPT_PAUSE);
            accept_pause_.async_wait([this](beast::error_code waited) {
                if (!waited && !stopping) accept();
            });
            return;
        }
        admit(std::move(socket));
        accept();
    });
}

void HttpService::admit(tcp::socket socket) {
    beast::error_code ec;
    const tcp::endpoint peer = socket.remote_endpoint(ec);
    if (ec) return;  // gone already
    net::ip::address address = peer.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
    const std::string client = address.to_string();
    if (!places_.take(client)) {
        log(client, std::nullopt, 0,
            places_.taken() >= limits.connections
                ? "refused: all " + std::to_string(limits.connections) + " connections taken"
                : "refused: " + std::to_string(places_.taken_by(client)) +
                      " connections open from this address",
            milliseconds(0));
        socket.close(ec);
        return;
    }
    std::make_shared<Connection>(*this, std::move(socket), client)->start();
}

void HttpService::leave(Connection* c, const std::string& client) {
    connections_.erase(c);
    places_.give_back(client);
    if (stopping && connections_.empty()) stop_grace_.cancel();
}

void HttpService::begin_stop() {
    if (stopping) return;
    stopping = true;
    beast::error_code ignored;
    acceptor_.close(ignored);
    accept_pause_.cancel();
    pool.close();  // those still waiting are refused
    for (Connection* c : connections_) c->stop();
    if (connections_.empty()) return;
    stop_grace_.expires_after(STOP_GRACE);
    stop_grace_.async_wait([this](beast::error_code ec) {
        if (ec) return;
        for (Connection* c : connections_) c->stop_writing();
    });
}

TuningServer::TuningServer(ServiceLimits limits, std::function<void(const RequestEntry&)> log, Road road)
    : service_(std::make_unique<HttpService>(limits, std::move(log), std::move(road))) {}

TuningServer::~TuningServer() = default;

int TuningServer::listen(const std::string& host, int port) { return service_->listen(host, port); }

void TuningServer::run() { service_->run(); }

void TuningServer::stop() { service_->stop(); }

}  // namespace tuner
