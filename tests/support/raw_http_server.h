#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "support/loopback_server.h"

// A loopback server that answers with whatever bytes a test scripts, well formed or
// not, at its own pace. It serves one connection at a time on a thread of its own:
// reads the request head and its Content-Length body, runs the script, closes.
class RawHttpServer {
  public:
    // The accepted connection, as a script sees it.
    class Peer {
      public:
        explicit Peer(int fd) : fd_(fd) {}
        // Sends all of `bytes`; false once the client has gone.
        bool send(std::string_view bytes) {
            while (!bytes.empty()) {
                const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                if (n <= 0) return false;
                bytes.remove_prefix(static_cast<std::size_t>(n));
                sent_ += static_cast<std::size_t>(n);
            }
            return true;
        }
        std::size_t sent() const { return sent_; }

      private:
        int fd_;
        std::size_t sent_ = 0;
    };
    using Script = std::function<void(Peer&)>;

    explicit RawHttpServer(Script script) : script_(std::move(script)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        port_ = bind_to_free_loopback_port(listener_);
        ::listen(listener_, 4);
        thread_ = std::thread([this] { serve(); });
    }
    // Stops accepting; a script still running must end by itself (its client gone).
    ~RawHttpServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/ai/pid"; }
    // Bytes the script of the last connection sent.
    std::size_t sent() const { return sent_; }

  private:
    void serve() {
        while (!stopping_) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            read_request(fd);
            Peer peer(fd);
            script_(peer);
            sent_ = peer.sent();
            ::close(fd);
        }
    }
    static void read_request(int fd) {
        std::string request;
        char buf[4096];
        std::size_t head_end = std::string::npos, need = 0;
        while (head_end == std::string::npos || request.size() < need) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            request.append(buf, static_cast<std::size_t>(n));
            if (head_end != std::string::npos) continue;
            head_end = request.find("\r\n\r\n");
            if (head_end == std::string::npos) continue;
            const auto length = request.find("Content-Length: ");
            need = head_end + 4 + (length < head_end ? std::stoul(request.substr(length + 16)) : 0);
        }
    }

    Script script_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> sent_{0};
};
