#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "serve/tuning_server.h"

namespace tuning_test {

// The tuning service in this process on a free port of 127.0.0.1, serving from a
// thread of its own, its log kept for the test to read.
class LocalService {
  public:
    explicit LocalService(tuner::ServiceLimits limits = tuner::default_limits(),
                          tuner::TuningServer::Road road = tuner::answer_tuning_request)
        : server_(
              limits, [this](const tuner::RequestEntry& e) { keep(e); }, std::move(road)),
          port_(server_.listen("127.0.0.1", 0)),
          thread_([this] { server_.run(); }) {}
    ~LocalService() { stop(); }

    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/ai/pid"; }

    // Stops the service and waits until run() has returned.
    void stop() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    std::vector<tuner::RequestEntry> log() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return log_;
    }
    // Waits up to `limit` for `count` entries in the log.
    std::vector<tuner::RequestEntry> wait_for_log(std::size_t count, std::chrono::milliseconds limit) const {
        const auto give_up = std::chrono::steady_clock::now() + limit;
        while (log().size() < count && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return log();
    }

  private:
    void keep(const tuner::RequestEntry& e) {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.push_back(e);
    }

    mutable std::mutex mutex_;
    std::vector<tuner::RequestEntry> log_;  // guarded by mutex_
    tuner::TuningServer server_;
    int port_;
    std::thread thread_;
};

// Holds the threads that call hold() until release(), to keep compute threads busy
// for as long as a test needs them; for 20 s at most, so that a test that fails
// before its release still ends.
class Hold {
  public:
    void hold() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++holding_;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; });
    }
    // A road that holds each request, then answers it with an error text.
    tuner::TuningServer::Road road() {
        return [this](std::string_view) {
            hold();
            tuner::Map body = tuner::Map::object();
            body["error"] = "held";
            return tuner::ServiceReply{200, std::move(body), "held", 0};
        };
    }
    // Waits up to 10 s until `count` threads are held.
    bool wait_for_held(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return holding_ >= count; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int holding_ = 0;        // guarded by mutex_
    bool released_ = false;  // guarded by mutex_
};

}  // namespace tuning_test
