#pragma once

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/loopback_socket.h"

// A real HTTP server on 127.0.0.1 at a free port, serving from a thread of its own.
// Install handlers on `server`, then start(); the destructor stops and joins it, so
// a handler that blocks must be released before the server goes.
class LoopbackServer {
  public:
    httplib::Server server;

    ~LoopbackServer() { stop(); }

    void start() {
        port_ = server.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void stop() {
        if (!thread_.joinable()) return;
        server.stop();
        thread_.join();
    }
    int port() const { return port_; }
    std::string url(const std::string& path = "/ai/pid") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    int port_ = -1;
    std::thread thread_;
};

// A loopback port that refuses connections: bound, so nobody else takes it, but
// never listening.
class RefusingPort {
  public:
    std::string url(const std::string& path = "/ai/pid") const {
        return "http://127.0.0.1:" + std::to_string(socket_.port()) + path;
    }

  private:
    LoopbackSocket socket_ = LoopbackSocket::bound();
};
