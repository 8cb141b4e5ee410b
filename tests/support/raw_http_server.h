#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "support/loopback_socket.h"

// A loopback server that answers with whatever bytes a test scripts, well formed or
// not, at its own pace. It serves one connection at a time on a thread of its own:
// reads the request head and its Content-Length body, runs the script, closes.
class RawHttpServer {
  public:
    // The accepted connection, as a script sees it.
    class Peer {
      public:
        explicit Peer(LoopbackSocket& socket) : socket_(socket) {}
        // Sends all of `bytes`; false once the client has gone.
        bool send(std::string_view bytes) {
            while (!bytes.empty()) {
                const std::ptrdiff_t n = socket_.send(bytes);
                if (n <= 0) return false;
                bytes.remove_prefix(static_cast<std::size_t>(n));
                sent_ += static_cast<std::size_t>(n);
            }
            return true;
        }
        std::size_t sent() const { return sent_; }

      private:
        LoopbackSocket& socket_;
        std::size_t sent_ = 0;
    };
    using Script = std::function<void(Peer&)>;

    explicit RawHttpServer(Script script)
        : script_(std::move(script)), listener_(LoopbackSocket::bound()), port_(listener_.port()) {
        listener_.listen();
        thread_ = std::thread([this] { serve(); });
    }
    // Stops accepting; a script still running must end by itself (its client gone).
    ~RawHttpServer() {
        stopping_ = true;
        listener_.stop_accepting();
        thread_.join();
    }
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/ai/pid"; }
    // Bytes the script of the last connection sent.
    std::size_t sent() const { return sent_; }

  private:
    void serve() {
        for (;;) {
            LoopbackSocket connection = listener_.accept();
            if (stopping_) return;
            if (!connection) continue;
            read_request(connection);
            Peer peer(connection);
            script_(peer);
            sent_ = peer.sent();
        }
    }
    static void read_request(LoopbackSocket& connection) {
        std::string request;
        char buf[4096];
        std::size_t head_end = std::string::npos, need = 0;
        while (head_end == std::string::npos || request.size() < need) {
            const std::ptrdiff_t n = connection.receive(buf, sizeof buf);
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
    LoopbackSocket listener_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> sent_{0};
};
