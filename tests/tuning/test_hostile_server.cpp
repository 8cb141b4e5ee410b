// The tuning request against servers that misbehave: answers that would take all
// the memory if read whole, one that drips its answer so that no single wait runs
// out, and ones that never answer. Each ends in its own error text while the memory
// stays small.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/peak_memory.h"
#include "support/raw_http_server.h"
#include "tuning/ai_client.h"

namespace {

using namespace std::chrono_literals;
using Peer = RawHttpServer::Peer;

constexpr const char* CANNOT_CONNECT = "无法连接远程 AI 服务器：";
const std::string TOO_LARGE = std::string(CANNOT_CONNECT) + "the answer's body is larger than " +
                              std::to_string(tuner::MAX_AI_ANSWER_BYTES / 1024) + " KiB";
// A client without a cap would take in this much before the server gives up.
constexpr std::size_t SERVER_GIVES_UP_AFTER = 64u << 20;
// Peak memory a failed exchange may add; the caps allow under 400 KiB, one
// uncapped answer here at least 48 MiB.
constexpr long long MAX_GROWTH_KIB = 16 * 1024;

void send_forever(Peer& peer, std::string_view head, const std::string& piece) {
    if (!peer.send(head)) return;
    while (peer.sent() < SERVER_GIVES_UP_AFTER && peer.send(piece)) {
    }
}

// 48 MiB of zeros as a gzip stream of about 48 KB: it fits the body cap, and would
// take 48 MiB unpacked.
std::string gzip_bomb() {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string zeros(1u << 20, '\0'), out;
    char buf[65536];
    for (int i = 0; i < 48; ++i) {
        z.next_in = reinterpret_cast<Bytef*>(zeros.data());
        z.avail_in = static_cast<uInt>(zeros.size());
        const int flush = i == 47 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            deflate(&z, flush);
            out.append(buf, sizeof buf - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

struct HostileCase {
    const char* name;
    RawHttpServer::Script script;
    std::string error;  // the whole error text
    std::chrono::milliseconds deadline = 30s;
    std::chrono::milliseconds wait = 10s;  // for each piece of data
};

class HostileServer : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileServer, EndsInItsErrorWithLittleMemory) {
    const auto& c = GetParam();
    RawHttpServer server(c.script);
    reset_peak_rss();  // where refused, the growth below reads low, never high
    const long long before = peak_rss_kib();
    const auto start = std::chrono::steady_clock::now();

    const auto result =
        tuner::request_ai_pid({tuner::Map{{"PV", 25.3}, {"MV", "37%"}}}, c.wait, server.url(), c.deadline);

    const auto took = std::chrono::steady_clock::now() - start;
    const long long growth = peak_rss_kib() - before;
    ASSERT_FALSE(result) << result.value->dump();
    EXPECT_EQ(*result.error, c.error);
    RecordProperty("peak_growth_kib", std::to_string(growth));
    EXPECT_LT(growth, MAX_GROWTH_KIB) << "peak memory grew by " << growth << " KiB";
    EXPECT_LT(took, c.deadline + 2s);
}

const std::string FILL(16384, 'x');
const std::string CHUNK = "4000\r\n" + FILL + "\r\n";
const std::string HEADER_LINE = "X-Pad: " + std::string(1000, 'x') + "\r\n";

INSTANTIATE_TEST_SUITE_P(
    Answers, HostileServer,
    ::testing::Values(
        HostileCase{
            "body_of_4_GB",
            [](Peer& p) { send_forever(p, "HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\n", FILL); },
            TOO_LARGE},
        HostileCase{"endless_body_until_close",
                    [](Peer& p) { send_forever(p, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", FILL); },
                    TOO_LARGE},
        HostileCase{
            "endless_chunked_body",
            [](Peer& p) { send_forever(p, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", CHUNK); },
            TOO_LARGE},
        HostileCase{"endless_headers", [](Peer& p) { send_forever(p, "HTTP/1.1 200 OK\r\n", HEADER_LINE); },
                    std::string(CANNOT_CONNECT) + "the answer's header block is larger than 32 KiB"},
        HostileCase{"endless_header_line",
                    [](Peer& p) { send_forever(p, "HTTP/1.1 200 OK\r\nX-Pad: ", FILL); },
                    std::string(CANNOT_CONNECT) + "the answer's header block is larger than 32 KiB"},
        HostileCase{"gzip_bomb",
                    [](Peer& p) {
                        const std::string bomb = gzip_bomb();
                        p.send("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                               std::to_string(bomb.size()) + "\r\n\r\n" + bomb);
                    },
                    std::string(CANNOT_CONNECT) +
                        "the answer is compressed (Content-Encoding: gzip), which was not asked for"},
        HostileCase{"error_status_with_4_GB_body",
                    [](Peer& p) {
                        send_forever(
                            p, "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4294967296\r\n\r\n",
                            FILL);
                    },
                    "远程 AI 服务器错误：500 Internal Server Error"},
        // One byte every 50 ms: no wait of 10 s ever runs out, the deadline of 1 s does.
        HostileCase{
            "slow_drip",
            [](Peer& p) {
                const std::string answer =
                    "HTTP/1.1 200 OK\r\nContent-Length: 85\r\n\r\n"
                    R"({"p1": 120, "p2": 30, "rt": 0, "ctl": 2, "maxpd": 1.5, "maxnd": -0.8, "ad": 0.3})";
                for (const char c : answer) {
                    if (!p.send(std::string_view(&c, 1))) return;
                    std::this_thread::sleep_for(50ms);
                }
            },
            std::string(CANNOT_CONNECT) + "the exchange did not finish within 1 s", 1s},
        HostileCase{"closes_unanswered", [](Peer&) {},
                    std::string(CANNOT_CONNECT) + "the server closed the connection without answering"},
        // Silent for 1 s: the wait of 200 ms runs out long before.
        HostileCase{"silent", [](Peer&) { std::this_thread::sleep_for(1s); },
                    std::string(CANNOT_CONNECT) + "no answer within 200 ms", 30s, 200ms}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
