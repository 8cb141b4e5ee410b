// What the service does with its connections, over real sockets on loopback with
// short limits: deadlines for whole requests whatever a client sends meanwhile, idle
// connections closed, places per address, a full queue answered at once (as the tool
// shows it), and the stop.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/json_read.h"
#include "base/json_text.h"
#include "local_service.h"
#include "support/service_load.h"
#include "tuning/ai_client.h"

namespace {

namespace net = boost::asio;
using net::ip::tcp;
using service_load::client_address;
using service_load::Clients;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Limits of a few hundred milliseconds, and a rate that makes the body's share clear.
tuner::ServiceLimits quick_limits() {
    tuner::ServiceLimits limits = tuner::default_limits();
    limits.idle = milliseconds(300);
    limits.header = milliseconds(600);
    limits.min_bytes_per_second = 1 << 20;
    return limits;
}

std::string small_document() { return service_load::document(service_load::oven_records(200)); }

std::string post_head(std::size_t body_bytes, const std::string& extra = "") {
    return "POST /ai/pid HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body_bytes) + "\r\n" + extra + "\r\n";
}

// One blocking connection from a loopback address of its own.
class RawConnection {
  public:
    RawConnection(int port, const std::string& source) : socket_(io_) {
        socket_.open(tcp::v4());
        socket_.bind(tcp::endpoint(net::ip::make_address_v4(source), 0));
        socket_.connect(
            tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)));
    }
    // False once the service has closed the connection.
    bool send(const std::string& bytes) {
        boost::system::error_code ec;
        net::write(socket_, net::buffer(bytes), ec);
        return !ec;
    }
    // Sends `bytes` in pieces of `piece` bytes, one every `every`; false once the service
    // has closed the connection.
    bool send_paced(const std::string& bytes, std::size_t piece, milliseconds every) {
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            if (!send(bytes.substr(at, piece))) return false;
            std::this_thread::sleep_for(every);
        }
        return true;
    }
    // The head of the next answer (status line and headers).
    std::string read_head() {
        const std::size_t n = net::read_until(socket_, net::dynamic_buffer(buffer_), "\r\n\r\n");
        std::string head = buffer_.substr(0, n);
        buffer_.erase(0, n);
        return head;
    }
    // The next whole answer with a Content-Length: its head and body.
    std::string read_answer() {
        std::string head = read_head();
        const auto at = head.find("Content-Length: ");
        const std::size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
        if (buffer_.size() < length)
            net::read(socket_, net::dynamic_buffer(buffer_), net::transfer_exactly(length - buffer_.size()));
        head += buffer_.substr(0, length);
        buffer_.erase(0, length);
        return head;
    }
    // Waits until the service closes the connection; the time that took.
    milliseconds time_to_close() {
        const auto from = Clock::now();
        boost::system::error_code ec;
        char scratch[256];
        while (!ec) socket_.read_some(net::buffer(scratch), ec);
        return std::chrono::duration_cast<milliseconds>(Clock::now() - from);
    }

  private:
    net::io_context io_;
    tcp::socket socket_;
    std::string buffer_;
};

int count_outcomes(const std::vector<tuner::RequestEntry>& log, const std::string& start) {
    int n = 0;
    for (const auto& e : log) n += e.outcome.compare(0, start.size(), start) == 0;
    return n;
}

bool wait_until(const std::function<bool()>& done, milliseconds limit) {
    const auto give_up = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > give_up) return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
}

// A request whose header or body comes a byte at a time is closed at its deadline
// for the whole request, though it sends far more often than any wait for a byte
// would allow; an idle connection is closed after the idle time, without a log line.
TEST(Deadlines, AreForTheWholeRequestWhateverTheClientSendsMeanwhile) {
    tuning_test::LocalService service(quick_limits());
    Clients clients(service.port());
    for (int i = 0; i < 2; ++i) {
        clients.loiter(client_address(10 + i), Clients::Loiter::idle);
        clients.loiter(client_address(20 + i), Clients::Loiter::stuck);
        clients.loiter(client_address(30 + i), Clients::Loiter::dribbling, milliseconds(50));
    }
    ASSERT_TRUE(wait_until([&] { return clients.loiterers_connected() == 6; }, milliseconds(5000)));
    std::this_thread::sleep_for(milliseconds(150));
    EXPECT_EQ(clients.loiterers_closed(), 0u) << "closed before any deadline";

    // Meanwhile a request that comes whole is answered.
    const auto reply = clients.post(client_address(40), small_document(), milliseconds(10000)).get();
    EXPECT_EQ(reply.status, 200) << reply.failure;

    ASSERT_TRUE(wait_until([&] { return clients.loiterers_closed() == 6; }, milliseconds(5000)));
    const auto log = service.wait_for_log(5, milliseconds(1000));
    // The stuck ones announced a two-hour window (1.1 s at 1 MiB/s) but sent none of it:
    // late once their first piece of body was.
    int header_late = 0, body_late = 0;
    for (const auto& e : log) {
        header_late += e.outcome == "closed: header not complete within 0.6 s";
        body_late += e.outcome.rfind("closed: body too slow, 0 of 520000 bytes in 0.", 0) == 0;
        if (e.status == 0) {
            EXPECT_FALSE(e.records);
            EXPECT_LT(e.took.count(), 1000) << e.outcome;
        }
    }
    EXPECT_EQ(header_late, 2) << "the dribbling ones";
    EXPECT_EQ(body_late, 2) << "the stuck ones";
    EXPECT_EQ(log.size(), 5u) << "one line per request; idle connections made none";
}

// A body must keep its pace all along: one that comes steadily is taken though it
// takes longer than the header's time, one that falls behind is closed long before
// the time its whole length would have had.
TEST(Deadlines, FollowTheBodyAsItComes) {
    tuner::ServiceLimits limits = quick_limits();
    limits.min_bytes_per_second = 256 * 1024;  // a two-hour window: 0.6 s + 1.6 s
    tuning_test::LocalService service(limits);
    const std::string window = service_load::document(service_load::oven_records(7200));

    RawConnection steady(service.port(), client_address(2));
    const auto from = Clock::now();
    ASSERT_TRUE(steady.send(post_head(window.size(), "Connection: close\r\n")));
    ASSERT_TRUE(steady.send_paced(window, 32 * 1024, milliseconds(80)));  // 400 KiB/s
    const std::string answer = steady.read_answer();
    EXPECT_EQ(answer.compare(0, 15, "HTTP/1.1 200 OK"), 0) << answer.substr(0, 200);
    EXPECT_GT(Clock::now() - from, milliseconds(900));

    RawConnection slow(service.port(), client_address(3));
    ASSERT_TRUE(slow.send(post_head(window.size(), "Connection: close\r\n")));
    slow.send_paced(window, 32 * 1024, milliseconds(320));  // 100 KiB/s: behind after five pieces
    const auto log = service.wait_for_log(2, milliseconds(5000));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].outcome.rfind("closed: body too slow, ", 0), 0u) << log[1].outcome;
    EXPECT_LT(log[1].took, milliseconds(2200)) << log[1].outcome;
}

TEST(Deadlines, AConnectionKeptAliveIsClosedWhenItStaysIdle) {
    tuning_test::LocalService service(quick_limits());
    RawConnection c(service.port(), client_address(2));
    const std::string body = small_document();
    for (int i = 0; i < 2; ++i) {
        c.send(post_head(body.size()) + body);
        const std::string answer = c.read_answer();
        EXPECT_EQ(answer.compare(0, 15, "HTTP/1.1 200 OK"), 0) << answer;
        EXPECT_EQ(answer.find("Connection: close"), std::string::npos) << answer;
    }
    const milliseconds idle = c.time_to_close();
    EXPECT_GE(idle.count(), 200);
    EXPECT_LT(idle.count(), 3000);
    EXPECT_EQ(service.log().size(), 2u);
}

// A client that asks before it sends its body (curl does so for large ones) is told
// to go on; one whose announced body is too large is refused before it sends it.
TEST(Requests, ExpectingContinueGetTheGoAheadOrTheRefusal) {
    tuning_test::LocalService service(quick_limits());
    const std::string body = small_document();
    RawConnection go(service.port(), client_address(3));
    go.send(post_head(body.size(), "Expect: 100-continue\r\n"));
    EXPECT_EQ(go.read_head(), "HTTP/1.1 100 Continue\r\n\r\n");
    go.send(body);
    const std::string answer = go.read_answer();
    EXPECT_EQ(answer.compare(0, 15, "HTTP/1.1 200 OK"), 0) << answer;

    RawConnection big(service.port(), client_address(4));
    big.send(post_head(tuner::MAX_REQUEST_BYTES + 1, "Expect: 100-continue\r\n"));
    const std::string refusal = big.read_answer();
    EXPECT_EQ(refusal.compare(0, 12, "HTTP/1.1 413"), 0) << refusal;
    EXPECT_NE(refusal.find("请求过大，最多接受 32 MB"), std::string::npos) << refusal;
}

TEST(Places, OneAddressCannotTakeThemAll) {
    tuner::ServiceLimits limits = tuner::default_limits();
    limits.connections = 4;
    limits.connections_per_client = 2;
    tuning_test::LocalService service(limits);
    Clients clients(service.port());
    for (int i = 0; i < 3; ++i) clients.loiter(client_address(7), Clients::Loiter::idle);
    ASSERT_TRUE(wait_until([&] { return clients.loiterers_closed() == 1; }, milliseconds(2000)))
        << "the third from one address is closed at once, not after the idle time";
    const auto reply = clients.post(client_address(8), small_document(), milliseconds(10000)).get();
    EXPECT_EQ(reply.status, 200) << "another address still gets in: " << reply.failure;

    clients.loiter(client_address(9), Clients::Loiter::idle);
    clients.loiter(client_address(10), Clients::Loiter::idle);
    ASSERT_TRUE(wait_until([&] { return clients.loiterers_connected() == 5; }, milliseconds(2000)));
    clients.loiter(client_address(11), Clients::Loiter::idle);
    ASSERT_TRUE(wait_until([&] { return clients.loiterers_closed() == 2; }, milliseconds(2000)))
        << "all four places taken";
    const auto log = service.wait_for_log(3, milliseconds(1000));
    EXPECT_EQ(count_outcomes(log, "refused: 2 connections open from this address"), 1);
    EXPECT_EQ(count_outcomes(log, "refused: all 4 connections taken"), 1);
}

// The answer leaves at once (the system's buffers take it) and the connection is
// closed: a client that never reads it holds no place. (One that asked to keep the
// connection holds it for the idle time.)
TEST(Places, AClientThatDoesNotReadItsAnswerHoldsNone) {
    tuner::ServiceLimits limits = tuner::default_limits();
    limits.connections_per_client = 1;
    tuning_test::LocalService service(limits);
    const std::string body = small_document();
    RawConnection unread(service.port(), client_address(12));
    unread.send(post_head(body.size(), "Connection: close\r\n") + body);
    ASSERT_EQ(service.wait_for_log(1, milliseconds(5000)).size(), 1u);
    Clients clients(service.port());
    const auto reply = clients.post(client_address(12), body, milliseconds(10000)).get();
    EXPECT_EQ(reply.status, 200) << reply.failure;
}

// One compute thread, held by a first request until the test releases it.
class OneThreadHeld : public ::testing::Test {
  protected:
    void start(std::size_t queue) {
        tuner::ServiceLimits limits = tuner::default_limits();
        limits.compute_threads = 1;
        limits.queued_requests = queue;
        service_.emplace(limits, hold_.road());
        clients_.emplace(service_->port());
        first_ = clients_->post(client_address(5), small_document(), milliseconds(20000));
        ASSERT_TRUE(hold_.wait_for_held(1));
    }

    tuning_test::Hold hold_;
    std::optional<tuning_test::LocalService> service_;
    std::optional<Clients> clients_;
    std::future<service_load::Reply> first_;
};

// With the compute thread busy and no place in the queue, a request is refused at
// once with the text, and the tool, which reads no body of such an answer, shows the
// status line.
TEST_F(OneThreadHeld, AFullQueueIsAnswered503AtOnceAndTheToolShowsIt) {
    start(0);
    const auto busy = clients_->post(client_address(6), small_document(), milliseconds(10000)).get();
    EXPECT_EQ(busy.status, 503) << busy.failure;
    EXPECT_LT(busy.took.count(), 1000);
    const auto text = tuner::read_json(busy.body, 4);
    ASSERT_TRUE(text) << busy.body;
    EXPECT_EQ(text.value->dump(), R"({"error":"服务繁忙，请稍后再试"})");

    const auto tool =
        tuner::request_ai_pid(service_load::oven_records(300), milliseconds(10000), service_->url());
    ASSERT_TRUE(tool.error);
    EXPECT_EQ(*tool.error, "远程 AI 服务器错误：503 Service Unavailable");

    hold_.release();
    EXPECT_EQ(first_.get().status, 200);
    const auto log = service_->wait_for_log(3, milliseconds(2000));
    EXPECT_EQ(count_outcomes(log, "error busy"), 2);
}

// At the stop: the request being computed is answered, the one waiting for a thread
// is refused with 503, a connection without a whole request is closed, no new one is
// taken, and run() returns once the answer is out.
TEST_F(OneThreadHeld, AtTheStopAnswersWhatIsComputedAndRefusesTheRest) {
    start(4);
    auto waiting = clients_->post(client_address(6), small_document(), milliseconds(20000));
    clients_->loiter(client_address(7), Clients::Loiter::stuck);
    ASSERT_TRUE(wait_until([&] { return clients_->loiterers_connected() == 1; }, milliseconds(2000)));
    std::this_thread::sleep_for(milliseconds(200));  // the waiting one read and queued

    std::thread stopper([&] { service_->stop(); });
    const auto refused = waiting.get();
    EXPECT_EQ(refused.status, 503) << refused.failure;
    EXPECT_NE(refused.body.find("服务正在停止，请稍后再试"), std::string::npos) << refused.body;
    EXPECT_TRUE(wait_until([&] { return clients_->loiterers_closed() == 1; }, milliseconds(2000)));
    const auto late = clients_->post(client_address(8), small_document(), milliseconds(5000)).get();
    EXPECT_EQ(late.status, 0) << "a new connection after the stop";

    const auto released = Clock::now();
    hold_.release();
    EXPECT_EQ(first_.get().status, 200);
    stopper.join();
    EXPECT_LT(Clock::now() - released, milliseconds(1500)) << "run() returned soon after the last answer";
    const auto log = service_->log();
    EXPECT_EQ(count_outcomes(log, "closed: the service is stopping"), 1);
    EXPECT_EQ(count_outcomes(log, "error stopping"), 1);
}

}  // namespace
