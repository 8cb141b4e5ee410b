// The reference tuning service as a plant's operators share it, run as the executable
// it is, with its default limits unless a case says otherwise: a burst of operators
// posting two-hour windows at once, clients that hold connections without a request
// beside a normal one, a flood past the queue, and a thousand requests on its memory.
// Each operator and each loiterer posts from a loopback address of its own. Figures go
// to the output; the benchmark (bench_tuning_service_load) measures them properly.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "base/json_read.h"
#include "support/service_load.h"
#include "tuning/ai_client.h"

namespace {

using service_load::client_address;
using service_load::Clients;
using service_load::Reply;
using service_load::ServiceProcess;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

const std::vector<tuner::Map>& two_hours() {
    static const std::vector<tuner::Map> records = service_load::oven_records(7200);
    return records;
}
const std::string& two_hour_document() {
    static const std::string text = service_load::document(two_hours());
    return text;
}

// The seven values of a recommendation, and no error.
void expect_recommendation(const Reply& reply) {
    ASSERT_EQ(reply.status, 200) << reply.failure << reply.body.substr(0, 200);
    const auto answer = tuner::read_json(reply.body, 16);
    ASSERT_TRUE(answer && answer.value->is_object()) << reply.body.substr(0, 200);
    EXPECT_FALSE(answer.value->contains("error")) << reply.body.substr(0, 300);
    for (const char* key : {"p1", "p2", "rt", "ctl"})
        EXPECT_TRUE((*answer.value)[key].is_number_integer()) << key;
    for (const char* key : {"maxpd", "maxnd", "ad"}) EXPECT_TRUE((*answer.value)[key].is_number()) << key;
}

milliseconds since(Clock::time_point from) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - from);
}

TEST(Load, ABurstOfOperatorsIsAnsweredInFull) {
    ServiceProcess service;
    Clients clients(service.port());
    std::vector<milliseconds> alone;
    std::string answer;
    for (int i = 0; i < 3; ++i) {
        const Reply reply = clients.post(client_address(2), two_hour_document(), milliseconds(60000)).get();
        expect_recommendation(reply);
        alone.push_back(reply.took);
        answer = reply.body;
    }

    std::vector<std::future<Reply>> burst;
    for (int i = 0; i < 32; ++i)
        burst.push_back(clients.post(client_address(100 + i), two_hour_document(), milliseconds(120000)));
    std::vector<milliseconds> took;
    for (auto& f : burst) {
        const Reply reply = f.get();
        expect_recommendation(reply);
        EXPECT_EQ(reply.body, answer) << "the same window, the same answer";
        took.push_back(reply.took);
    }
    const auto p50 = service_load::percentile(took, 0.5), p99 = service_load::percentile(took, 0.99);
    std::printf("32 operators at once: p50 %lld ms, p99 %lld ms; one alone %lld ms\n",
                static_cast<long long>(p50.count()), static_cast<long long>(p99.count()),
                static_cast<long long>(service_load::percentile(alone, 0.5).count()));
    RecordProperty("burst_p50_ms", static_cast<int>(p50.count()));
    RecordProperty("burst_p99_ms", static_cast<int>(p99.count()));
}

// 16 clients that send a byte every 4 s and 64 idle connections hold places; the
// tool's own request beside them takes no longer than alone, plus a second at most.
// Then the service closes them: the idle ones after their idle time, the dribbling
// ones at their header's deadline.
TEST(Load, LoiterersDoNotHoldUpANormalRequest) {
    ServiceProcess service;
    const auto tool_request = [&] {
        const auto from = Clock::now();
        const auto result = tuner::request_ai_pid(two_hours(), milliseconds(60000), service.url());
        EXPECT_TRUE(result.value) << (result.error ? *result.error : "");
        return since(from);
    };
    std::vector<milliseconds> alone;
    for (int i = 0; i < 3; ++i) alone.push_back(tool_request());
    const milliseconds compute = service_load::percentile(alone, 0.5);

    Clients clients(service.port());
    const auto opened = Clock::now();
    for (int i = 0; i < 16; ++i) clients.loiter(client_address(60 + i), Clients::Loiter::dribbling);
    for (int i = 0; i < 64; ++i) clients.loiter(client_address(80 + i / 8), Clients::Loiter::idle);
    const auto all_open = [&] { return clients.loiterers_connected() == 80; };
    for (auto give_up = Clock::now() + milliseconds(3000); !all_open() && Clock::now() < give_up;)
        std::this_thread::sleep_for(milliseconds(5));
    ASSERT_TRUE(all_open());

    const milliseconds beside = tool_request();
    EXPECT_EQ(clients.loiterers_closed(), 0u) << "they were all open while it was answered";
    EXPECT_LE(beside, compute + milliseconds(1000));
    std::printf("the tool's request beside 16 dribbling and 64 idle connections: %lld ms (alone %lld ms)\n",
                static_cast<long long>(beside.count()), static_cast<long long>(compute.count()));

    for (auto give_up = opened + milliseconds(20000);
         clients.loiterers_closed() < 80 && Clock::now() < give_up;)
        std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(clients.loiterers_closed(), 80u);
    EXPECT_GE(since(opened), milliseconds(9000)) << "the dribbling ones had their header's 10 s";
    EXPECT_TRUE(service.wait_for_log("closed: header not complete within 10 s", milliseconds(1000)));
}

// One compute thread and two places in the queue against 24 two-hour windows at once:
// three are computed, the rest refused at once; and the tool, among them, shows the
// refusal as the status line it got.
TEST(Load, AFloodPastTheQueueGets503AtOnce) {
    ServiceProcess service({"--threads", "1", "--queue", "2"});
    Clients clients(service.port());
    int refused = 0, answered = 0;
    std::vector<milliseconds> refusal_times;
    std::string tool_error;
    for (int round = 0; round < 10 && tool_error.empty(); ++round) {
        std::vector<std::future<Reply>> flood;
        for (int i = 0; i < 24; ++i)
            flood.push_back(clients.post(client_address(120 + i), two_hour_document(), milliseconds(60000)));
        const auto tool = tuner::request_ai_pid(two_hours(), milliseconds(60000), service.url());
        if (tool.error) tool_error = *tool.error;
        for (auto& f : flood) {
            const Reply reply = f.get();
            if (reply.status == 503) {
                ++refused;
                refusal_times.push_back(reply.took);
                EXPECT_NE(reply.body.find("服务繁忙，请稍后再试"), std::string::npos) << reply.body;
            } else {
                ++answered;
                expect_recommendation(reply);
            }
        }
    }
    EXPECT_EQ(tool_error, "远程 AI 服务器错误：503 Service Unavailable");
    EXPECT_GT(refused, 0);
    const milliseconds slowest =
        refusal_times.empty() ? milliseconds(0) : service_load::percentile(refusal_times, 1.0);
    EXPECT_LT(slowest, milliseconds(1000)) << "a refusal never waits for a computation";
    std::printf("flood: %d answered, %d refused 503, refusals within %lld ms at most (median %lld ms)\n",
                answered, refused, static_cast<long long>(slowest.count()),
                static_cast<long long>(service_load::percentile(refusal_times, 0.5).count()));
}

TEST(Load, MemoryStaysFlatOverAThousandRequests) {
    ServiceProcess service;
    Clients clients(service.port());
    const std::string few = service_load::document(service_load::oven_records(200));
    std::vector<long long> memory;
    int done = 0;
    while (done < 1000) {
        // Waves of 16 operators; every fourth posts a two-hour window, the others a
        // window too short to compute on.
        std::vector<std::future<Reply>> wave;
        for (int i = 0; i < 16; ++i, ++done)
            wave.push_back(clients.post(client_address(150 + i), done % 4 ? few : two_hour_document(),
                                        milliseconds(60000)));
        for (auto& f : wave) ASSERT_EQ(f.get().status, 200);
        if (done % 240 == 0) memory.push_back(service.memory_kib());
    }
    ASSERT_EQ(memory.size(), 4u);
    std::printf("memory after 240, 480, 720, 960 requests: %lld, %lld, %lld, %lld KiB\n", memory[0],
                memory[1], memory[2], memory[3]);
    if (memory[0] < 0) GTEST_SKIP() << "the system does not tell a process's memory";
    // After the first 240 (every compute thread has had its share of the allocator),
    // growth is a leak; a little slack for the allocator's own bookkeeping.
    for (std::size_t i = 1; i < memory.size(); ++i)
        EXPECT_LT(memory[i] - memory[0], 16 * 1024 + memory[0] / 10) << "after " << 240 * (i + 1);
}

}  // namespace
