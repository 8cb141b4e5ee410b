#pragma once

// Load on the reference tuning service, for its load test and its benchmark: the
// service run as the executable it is, clients that post from addresses of their own
// on loopback (127.0.0.0/8, so that each can stand for an operator's tool), and
// connections that hold a place without a request: idle, stuck after their header,
// or sending a byte now and then. Every wait is bounded.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/map.h"
#include "support/child_process.h"

namespace service_load {

using std::chrono::milliseconds;

// The oven settled at 100 degC under its poor start-up settings, the set point raised
// to 110 degC half an hour in, measurement noise of +-0.3 degC: `seconds` records, as
// the tool's history holds them (SV, PID and identity members included).
std::vector<tuner::Map> oven_records(int seconds);
// The request document the tool posts for `records`, as JSON text.
std::string document(const std::vector<tuner::Map>& records);

// The tuning-service executable of this build, started with `args` on a free port
// of 127.0.0.1. Its log is read all along, so that its output never stalls it.
class ServiceProcess {
  public:
    explicit ServiceProcess(std::vector<std::string> args = {});
    ~ServiceProcess();

    int port() const { return port_; }
    std::string url() const;
    int pid() const { return child_.pid(); }
    // Its memory now, in KiB (ChildProcess::memory_kib); -1 where the system does not tell.
    long long memory_kib() const;

    // The lines it has logged so far (the first two, its address and limits, left out).
    std::vector<std::string> log() const;
    // Waits up to `limit` for a logged line that contains `text`.
    bool wait_for_log(const std::string& text, milliseconds limit) const;

    // Asks it to end as Ctrl+C would (Ctrl+Break on Windows); false when the system
    // would not deliver that (ChildProcess::interrupt).
    bool interrupt();
    // Its exit code once it ended within `limit`.
    std::optional<int> wait_for_exit(milliseconds limit);

  private:
    void read_log();

    tuner_test::ChildProcess child_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> log_;  // guarded by mutex_
    std::atomic<bool> ending_{false};
    std::atomic<bool> output_ended_{false};  // the reader has seen the end of the log
    std::thread reader_;
};

// What a client got for its request.
struct Reply {
    int status = 0;       // 0: no answer
    std::string body;     // the answer's body
    milliseconds took{};  // from connecting to the answer's end
    std::string failure;  // why there was no answer
};

// Clients of one service on a thread of their own. Destroying it closes every
// connection still open.
class Clients {
  public:
    explicit Clients(int port);
    ~Clients();
    Clients(const Clients&) = delete;
    Clients& operator=(const Clients&) = delete;

    // Posts `body` to /ai/pid from `source` (an address of 127.0.0.0/8), all of it at
    // once, and reads the answer; no answer within `limit` is a failure.
    std::future<Reply> post(const std::string& source, const std::string& body, milliseconds limit);

    enum class Loiter {
        idle,       // connects and sends nothing
        stuck,      // sends the header of a two-hour window's request, then nothing
        dribbling,  // sends that header a byte every `every`
    };
    // Opens a connection from `source` that holds its place as `kind` says, until the
    // service closes it or these clients end.
    void loiter(const std::string& source, Loiter kind, milliseconds every = milliseconds(4000));
    // Loitering connections made (connected) and those the service has closed.
    std::size_t loiterers_connected() const { return connected_; }
    std::size_t loiterers_closed() const { return closed_; }

  private:
    struct Io;
    std::unique_ptr<Io> io_;
    std::atomic<std::size_t> connected_{0}, closed_{0};
    std::thread thread_;
};

// "127.0.0.N": the loopback address that stands for client N (1 to 250).
std::string client_address(int n);

// The value of `fraction` (0 to 1) of the durations, nearest rank.
milliseconds percentile(std::vector<milliseconds> durations, double fraction);

}  // namespace service_load
