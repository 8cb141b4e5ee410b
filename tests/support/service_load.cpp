/*
 * Runs the tuning service as a child process and puts load on it over loopback. ServiceProcess
 * learns the port from the child's first line of output, then a reader thread gathers the rest
 * into a log that callers search under a mutex. Clients keeps a single I/O thread: its public
 * calls build a Post or a Loiterer and hand it to that thread, where the connection's handlers run
 * one after another and need no locks. Results come back through a future for a post and through
 * atomic counters for loiterers. The simulated oven records and their JSON document supply
 * realistic request bodies.
 */
#include "support/service_load.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "base/json_text.h"
#include "process_model.h"
#include "recorded_window.h"

namespace service_load {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using tuner::Map;

// The plant runs for four hours before the recording starts, and the step to 110 comes at s ==
// 1800 of the window, so a window of 1800 s or less stays at 100 throughout.
std::vector<Map> oven_records(int seconds) {
    sim::Plant plant(*sim::find_preset("oven"), 3, 0.3);
    plant.sv = 100.0;
    plant.advance(4 * 3600);
    const Map data = sim::record_window(plant, seconds, [&](int s) {
        if (s == 1800) plant.sv = 110.0;
    });
    // Built after the recording, from the plant as it stands then. SV, PID and serial are
    // therefore the same in every record, rows from before the step included.
    const Map doc = sim::request_document(Map::array(), plant.sv, plant.tuning);
    std::vector<Map> records;
    records.reserve(data.size());
    for (const Map& row : data) {
        Map record = Map::object();
        record["PV"] = row["PV"];
        record["SV"] = doc["SV"];
        record["MV"] = row["MV"];
        record["serial"] = doc["serial"];
        record["time"] = row["time"];
        record["PID"] = doc["PID"];
        records.push_back(std::move(record));
    }
    return records;
}

// SV, PID and serial appear once, taken from the last record, while the rows keep only PV, MV and
// time. With no records the serial is "", SV and PID are default Map values and the data array is
// empty.
std::string document(const std::vector<Map>& records) {
    const Map& last = records.empty() ? Map::object() : records.back();
    Map data = Map::array();
    for (const Map& r : records) data.push_back(Map{{"PV", r["PV"]}, {"MV", r["MV"]}, {"time", r["time"]}});
    Map doc = Map::object();
    doc["serial"] = last.value("serial", "");
    doc["model"] = "Q17M";
    doc["soft_version"] = "V1.20";
    doc["SV"] = last.contains("SV") ? last["SV"] : Map();
    doc["PID"] = last.contains("PID") ? last["PID"] : Map();
    doc["data"] = std::move(data);
    return tuner::write_json(doc);
}

std::string client_address(int n) { return "127.0.0." + std::to_string(n); }

// Takes the durations by value because it sorts them. No durations gives 0 ms.
milliseconds percentile(std::vector<milliseconds> durations, double fraction) {
    if (durations.empty()) return milliseconds(0);
    std::sort(durations.begin(), durations.end());
    // Adding just under 1 before the cut to an integer rounds a fractional rank up but leaves a
    // whole one alone. Of 5 durations, 0.5 gives 2.5, then 3.499999, rank 3, index 2; of 10, 0.9
    // gives 9.999999, rank 9, index 8. The lower bound of 1 keeps a fraction of 0 from wrapping
    // below index 0.
    const auto rank = static_cast<std::size_t>(std::max(1.0, fraction * durations.size() + 0.999999)) - 1;
    return durations[std::min(rank, durations.size() - 1)];
}

// --- the executable ----------------------------------------------------------------

namespace {

// The build's own unless PT_TOOLS_DIR (which CTest sets) names another.
std::string service_path() {
    const char* dir = std::getenv("PT_TOOLS_DIR");
    return dir ? std::string(dir) + "/tuning-service/tuning-service" : std::string(PT_TUNING_SERVICE);
}

std::vector<std::string> command(std::vector<std::string> args) {
    args.insert(args.begin(), {service_path(), "--host", "127.0.0.1", "--port", "0"});
    return args;
}

}  // namespace

// Reads the first two lines itself and starts the reader last, so the child's output has one
// reader at a time and those lines stay out of the log. Port 0 in the command lets the system
// choose, so the first line is the only source of port_; without it the constructor throws before
// any thread exists.
ServiceProcess::ServiceProcess(std::vector<std::string> args) : child_(command(std::move(args))) {
    const std::string line = child_.read_line(std::chrono::seconds(20));
    if (std::sscanf(line.c_str(), "tuning-service listening on http://127.0.0.1:%d/ai/pid", &port_) != 1)
        throw std::runtime_error("the tuning service did not come up: " + line);
    child_.read_line(std::chrono::seconds(5));  // its limits
    reader_ = std::thread([this] { read_log(); });
}

// The reader is joined before the child is stopped, so it is no longer using child_ by then. It
// may have been joined already by wait_for_exit, hence the joinable check.
ServiceProcess::~ServiceProcess() {
    ending_ = true;
    if (reader_.joinable()) reader_.join();
    child_.stop();
}

std::string ServiceProcess::url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/ai/pid"; }

long long ServiceProcess::memory_kib() const { return child_.memory_kib(); }

void ServiceProcess::read_log() {
    while (!ending_) {
        // Reads without the lock, so log() and wait_for_log() are not held up while the service is
        // silent. The short limit lets the loop look at ending_ again.
        std::string line = child_.read_line(milliseconds(50));
        if (child_.output_ended()) break;
        if (line.empty()) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        log_.push_back(std::move(line));
    }
    output_ended_ = true;
}

std::vector<std::string> ServiceProcess::log() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

// Searches the whole log on every round, so a line logged before the call counts too. The search
// comes before the time check, so even a limit of 0 gets one look. The lock is dropped before the
// sleep to let the reader append.
bool ServiceProcess::wait_for_log(const std::string& text, milliseconds limit) const {
    const auto give_up = Clock::now() + limit;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const std::string& line : log_)
                if (line.find(text) != std::string::npos) return true;
        }
        if (Clock::now() > give_up) return false;
        std::this_thread::sleep_for(milliseconds(10));
    }
}

bool ServiceProcess::interrupt() { return child_.interrupt(); }

// Both waits share one deadline: with a limit of 2000 ms and output that ends after 1500 ms, about
// 500 ms remain for the exit itself. The reader is finished afterwards even when the time ran out,
// so the log grows no further.
std::optional<int> ServiceProcess::wait_for_exit(milliseconds limit) {
    // Its last lines come before its end: read on until its output ends.
    const auto give_up = Clock::now() + limit;
    while (!output_ended_ && Clock::now() < give_up) std::this_thread::sleep_for(milliseconds(5));
    ending_ = true;
    if (reader_.joinable()) reader_.join();
    const auto left =
        std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(give_up - Clock::now()));
    return child_.wait_for_exit(left);
}

// --- the clients ---------------------------------------------------------------------

namespace {

// Only declares the body's length; a Loiterer uses it for a body that it never sends. "Connection:
// close" matters to Post, which takes the end of the stream as the end of the answer.
std::string request_head(std::size_t body_bytes) {
    return "POST /ai/pid HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body_bytes) + "\r\nConnection: close\r\n\r\n";
}

// A two-hour window's request, about half a megabyte.
constexpr std::size_t TWO_HOUR_BODY_BYTES = 520000;

// The status and the body of a whole answer of a connection that closes after it.
void parse_answer(const std::string& bytes, Reply& reply) {
    const auto head_end = bytes.find("\r\n\r\n");
    // The nine characters include the blank after the version, so the status starts at offset 9,
    // and atoi stops at the next blank: "HTTP/1.1 200 OK" gives 200.
    if (bytes.compare(0, 9, "HTTP/1.1 ") != 0 || head_end == std::string::npos) {
        reply.failure = "no HTTP answer: " + bytes.substr(0, 80);
        return;
    }
    reply.status = std::atoi(bytes.c_str() + 9);
    reply.body = bytes.substr(head_end + 4);
}

// Binding before connecting is what makes the service see `source` as the client's address; port 0
// leaves the port to the system. These calls throw on an unusable address, and as they run in the
// constructors of Post and Loiterer, the exception reaches the caller of post() or loiter(), not a
// Reply.
tcp::socket bound_socket(net::io_context& io, const std::string& source) {
    tcp::socket socket(io);
    socket.open(tcp::v4());
    socket.bind(tcp::endpoint(net::ip::make_address_v4(source), 0));
    return socket;
}

// One post: connect, send, read to the end, all within `limit`.
struct Post : std::enable_shared_from_this<Post> {
    Post(net::io_context& io, const std::string& source, std::string request, milliseconds limit)
        : socket(bound_socket(io, source)), timer(io), request(std::move(request)), limit(limit) {}

    // The timer starts before the connect, so the limit covers that as well. The handlers hold
    // `self`, which keeps the object and its buffers alive while an operation is pending.
    void start(const tcp::endpoint& service) {
        started = Clock::now();
        timer.expires_after(limit);
        timer.async_wait([self = shared_from_this()](boost::system::error_code ec) {
            if (ec) return;
            // Set before the close, because closing makes the pending operation fail and call
            // finish(), which must then report the timeout and not the abort. The timer does not
            // call finish() itself, so the promise is set once.
            self->timed_out = true;
            boost::system::error_code ignored;
            self->socket.close(ignored);
        });
        socket.async_connect(service, [self = shared_from_this()](boost::system::error_code ec) {
            if (ec) return self->finish(ec);
            net::async_write(self->socket, net::buffer(self->request),
                             [self](boost::system::error_code ec, std::size_t) {
                                 if (ec) return self->finish(ec);
                                 self->read();
                             });
        });
    }
    void read() {
        // Without a completion condition this reads until an error, so the end of the stream is
        // the normal finish and is turned into success below.
        net::async_read(socket, net::dynamic_buffer(answer),
                        [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                            self->finish(ec == net::error::eof ? boost::system::error_code() : ec);
                        });
    }
    void finish(const boost::system::error_code& ec) {
        timer.cancel();
        Reply reply;
        reply.took = std::chrono::duration_cast<milliseconds>(Clock::now() - started);
        if (timed_out)
            reply.failure = "no answer within " + std::to_string(limit.count()) + " ms";
        else if (ec)
            reply.failure = ec.message();
        else
            parse_answer(answer, reply);
        promise.set_value(std::move(reply));
    }

    tcp::socket socket;
    net::steady_timer timer;
    std::string request, answer;
    milliseconds limit;
    Clock::time_point started;
    bool timed_out = false;
    std::promise<Reply> promise;
};

// A connection that holds its place until the service closes it.
struct Loiterer : std::enable_shared_from_this<Loiterer> {
    Loiterer(net::io_context& io, const std::string& source, Clients::Loiter kind, milliseconds every,
             std::atomic<std::size_t>& connected, std::atomic<std::size_t>& closed)
        : socket(bound_socket(io, source)),
          timer(io),
          kind(kind),
          every(every),
          head(request_head(TWO_HOUR_BODY_BYTES)),
          connected(connected),
          closed(closed) {}

    void start(const tcp::endpoint& service) {
        socket.async_connect(service, [self = shared_from_this()](boost::system::error_code ec) {
            // A failed connection counts as closed without having counted as connected.
            if (ec) {
                ++self->closed;
                return;
            }
            ++self->connected;
            self->watch();
            if (self->kind == Clients::Loiter::stuck) self->send(self->head);
            if (self->kind == Clients::Loiter::dribbling) self->drip();
        });
    }
    // The service's close ends the read: with the end of the stream, or with a reset.
    void watch() {
        socket.async_read_some(net::buffer(scratch),
                               [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                                   if (!ec) return self->watch();
                                   ++self->closed;
                                   self->timer.cancel();
                               });
    }
    // The buffer is not copied: `bytes` must live until the write ends, as `head` does through
    // `self`. A write error is ignored here because the read in watch() sees the connection end
    // and counts it once.
    void send(const std::string& bytes) {
        net::async_write(socket, net::buffer(bytes),
                         [self = shared_from_this()](boost::system::error_code, std::size_t) {});
    }
    // The next byte waits for the previous write and then for `every`. The header is 117 bytes
    // long, so at the default 4000 ms its last byte leaves after 116 waits, some 464 s. After that
    // the connection just stays open, its body still owed.
    void drip() {
        if (sent == head.size()) return;
        net::async_write(socket, net::buffer(head.data() + sent, 1),
                         [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                             if (ec) return;
                             ++self->sent;
                             self->timer.expires_after(self->every);
                             self->timer.async_wait([self](boost::system::error_code ec) {
                                 if (!ec) self->drip();
                             });
                         });
    }

    tcp::socket socket;
    net::steady_timer timer;
    Clients::Loiter kind;
    milliseconds every;
    std::string head;
    std::size_t sent = 0;
    char scratch[512];
    std::atomic<std::size_t>& connected;
    std::atomic<std::size_t>& closed;
};

}  // namespace

struct Clients::Io {
    net::io_context io{1};
    // Keeps run() from returning while no connection has work pending; otherwise the thread would
    // end before the first post.
    net::executor_work_guard<net::io_context::executor_type> work = net::make_work_guard(io);
    tcp::endpoint service;
};

Clients::Clients(int port) : io_(std::make_unique<Io>()) {
    io_->service = tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
    thread_ = std::thread([this] { io_->io.run(); });
}

// Handlers that have not run are dropped, not called. A post still unanswered never sets its
// promise, so its future throws broken_promise on get(). Joining before the members go keeps
// handlers from using the counters or the endpoint too late.
Clients::~Clients() {
    io_->work.reset();
    io_->io.stop();  // closes what is still open as its handlers go
    thread_.join();
}

std::future<Reply> Clients::post(const std::string& source, const std::string& body, milliseconds limit) {
    auto post = std::make_shared<Post>(io_->io, source, request_head(body.size()) + body, limit);
    // Taken before the hand-over, since from then on the Post belongs to the I/O thread.
    auto answer = post->promise.get_future();
    net::post(io_->io, [post, this] { post->start(io_->service); });
    return answer;
}

void Clients::loiter(const std::string& source, Loiter kind, milliseconds every) {
    auto loiterer = std::make_shared<Loiterer>(io_->io, source, kind, every, connected_, closed_);
    net::post(io_->io, [loiterer, this] { loiterer->start(io_->service); });
}

}  // namespace service_load
