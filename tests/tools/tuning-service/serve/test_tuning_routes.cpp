// The service over real HTTP on loopback: its answers and refusals as a client sees
// them, paths and bodies it does not take, hostile input after which it must still answer
// a good request, and the executable itself.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/json_read.h"
#include "base/json_text.h"
#include "local_service.h"
#include "request_documents.h"
#include "support/child_process.h"
#include "support/service_load.h"

namespace {

using tuner::Map;
using tuning_test::document;

// Checks the tuning service in two settings: hosted by the fixture on a loopback port, and as a
// spawned executable judged by its printed lines, exit code and log. In the fixture tests a
// document goes out through post(), and answer() checks status and content type before handing
// over the parsed body. GoogleTest builds a new fixture for each test, so a service hurt by one
// test cannot affect the next. The process tests depend on order: the port must be known before a
// request is sent, and the log is read after waiting for the line or the exit that completes it.
class Service : public ::testing::Test {
  protected:
    httplib::Result post(const std::string& body, const std::string& path = "/ai/pid") {
        httplib::Client client("127.0.0.1", service_.port());
        client.set_read_timeout(std::chrono::seconds(60));
        return client.Post(path.c_str(), body, "application/json");
    }

    // The answer as the client would see it: status and a JSON object body.
    Map answer(const std::string& body, int expected_status) {
        // EXPECT is used throughout because GoogleTest's ASSERT macros need a function that
        // returns void. After a failure the caller goes on with an empty Map, so its own checks
        // may fail as well.
        const auto res = post(body);
        EXPECT_TRUE(res) << httplib::to_string(res.error());
        if (!res) return Map();
        EXPECT_EQ(res->status, expected_status) << res->body;
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
        auto parsed = tuner::read_json(res->body, 8);
        EXPECT_TRUE(parsed) << res->body;
        return parsed ? *parsed.value : Map();
    }

    tuning_test::LocalService service_;
};

TEST_F(Service, RecommendsFromAWarmUpWindow) {
    const Map got = answer(tuner::write_json(document(tuning_test::oven_records())), 200);
    // Checked before the values, because status 200 alone does not prove success: a window that is
    // too short is also answered with 200 and an error text.
    ASSERT_FALSE(got.contains("error")) << got.dump();
    for (const char* key : {"p1", "p2", "rt", "ctl"}) EXPECT_TRUE(got[key].is_number_integer()) << key;
    EXPECT_FALSE(got["model"]["set"].empty());
}

// A refusal keeps its status; the reason word stays with the service, the text goes out.
TEST_F(Service, RefusesWithTheStatusAndOnlyTheErrorText) {
    // Valid JSON, but a list instead of an object, so it counts as a bad request. The size of one
    // proves that nothing but the error text is sent.
    const Map bad = answer("[1, 2]", 400);
    ASSERT_EQ(bad.size(), 1u) << bad.dump();
    EXPECT_TRUE(bad["error"].is_string());
    // The two 200s are unrelated: the first is the number of records, too few for a
    // recommendation, the second the HTTP status. The text must quote the record count back to the
    // sender.
    const Map few = answer(tuner::write_json(document(tuning_test::oven_records(200))), 200);
    ASSERT_EQ(few.size(), 1u) << few.dump();
    EXPECT_NE(few["error"].get<std::string>().find("200 条"), std::string::npos) << few.dump();
}

TEST_F(Service, RefusesOtherPathsAndOversizedBodiesWithAJsonError) {
    // The second body is one byte over the limit. It is all blanks and so no valid document
    // either; expecting 413 instead of 400 shows that the size decides.
    const std::pair<std::string, std::string> requests[] = {
        {"/ai/other", "{}"}, {"/ai/pid", std::string(tuner::MAX_REQUEST_BYTES + 1, ' ')}};
    // Paired with the requests by index, so both arrays must keep the same order and length.
    const int statuses[] = {404, 413};
    for (std::size_t i = 0; i < std::size(requests); ++i) {
        const auto res = post(requests[i].second, requests[i].first);
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_EQ(res->status, statuses[i]);
        const auto body = tuner::read_json(res->body, 4);
        ASSERT_TRUE(body) << res->body;
        EXPECT_TRUE((*body.value)["error"].is_string()) << res->body;
    }
    httplib::Client client("127.0.0.1", service_.port());
    // The right path with the wrong method is answered like an unknown path, 404 and not 405, and
    // still with a JSON body.
    const auto get = client.Get("/ai/pid");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 404);
    EXPECT_TRUE(tuner::read_json(get->body, 4)) << get->body;
}

// Documents a careless or hostile sender might post: each gets 200 or 400 with a JSON
// object that holds an error text or the seven values, and the service goes on.
TEST_F(Service, SurvivesHostileDocuments) {
    // Serves twice: as the text that the mutations below start from, and as the request that must
    // still succeed at the end.
    const std::string good = tuner::write_json(document(tuning_test::oven_records(300)));
    // Written by hand for cases that random edits would hardly reach: deep nesting both unclosed
    // and closed, numbers at or beyond the range of a double, members of the wrong type, "nan" and
    // "inf" as text, a lone surrogate, a byte order mark, and text after the end of the object.
    std::vector<std::string> bodies = {
        std::string(200000, '{'),
        "{\"data\": " + std::string(50000, '[') + std::string(50000, ']') + "}",
        R"({"SV": 1E400, "data": []})",
        R"({"SV": 123456789012345678901234567890, "data": [{"PV": 1e308, "MV": "1e308%"}]})",
        R"({"SV": 1e308, "data": [{"PV": -1e308, "MV": "-1e308%"}]})",
        R"({"SV": 100, "PID": 5, "data": [1, "x", null, [], {}, true]})",
        R"({"SV": 100, "PID": {"CTL": 1e300}, "data": [{"PV": {}, "MV": []}]})",
        R"({"SV": "nan", "PID": {"CTL": "nan"}, "data": [{"PV": "inf", "MV": "inf%"}]})",
        R"({"SV": 100, "data": [{"PV": "\u0000", "MV": "\ud800"}]})",
        "\xEF\xBB\xBF{\"SV\": 100, \"data\": []}",
        R"({"SV": 100, "data": []} trailing)",
    };
    // A fixed seed, so a failing body comes up again when the same build is run again.
    std::mt19937 rng(11);
    for (int i = 0; i < 150; ++i) {
        std::string mutated = good;
        // Every round starts from a fresh copy of the good document, so the positions run from 0
        // to its last byte and are valid for each of the four edits.
        std::uniform_int_distribution<std::size_t> at(0, mutated.size() - 1);
        switch (i % 4) {
            case 0:
                // Keeps the low byte of the draw, which can be any value, including a NUL or a
                // byte that breaks UTF-8. It may also equal the old byte and leave the document
                // good, which is why 200 is accepted below.
                mutated[at(rng)] = static_cast<char>(rng());
                break;
            case 1:
                // The new length is at most one less than the old, so something is always cut; a
                // draw of 0 leaves an empty body.
                mutated.resize(at(rng));
                break;
            case 2:
                // Puts in one to three copies of a single character out of the five that shape
                // JSON, which upsets nesting, quoting or separators.
                mutated.insert(at(rng), std::string(1 + rng() % 3, "[{\":,"[rng() % 5]));
                break;
            default:
                // Removes 1 to 50 bytes; near the end erase() stops at the last byte, so the count
                // needs no clamping.
                mutated.erase(at(rng), 1 + rng() % 50);
                break;
        }
        bodies.push_back(std::move(mutated));
    }
    for (const std::string& body : bodies) {
        const auto res = post(body);
        // A missing answer ends the test at once, since later bodies would tell nothing new about
        // a service that is gone. The message shows at most 200 bytes because some bodies are very
        // long.
        ASSERT_TRUE(res) << "no answer to: " << body.substr(0, 200);
        ASSERT_TRUE(res->status == 200 || res->status == 400) << res->status;
        const auto parsed = tuner::read_json(res->body, 8);
        ASSERT_TRUE(parsed && parsed.value->is_object()) << res->body;
        const Map& got = *parsed.value;
        if (got.contains("error")) {
            EXPECT_TRUE(got["error"].is_string());
        } else {
            for (const char* key : {"p1", "p2", "rt", "ctl", "maxpd", "maxnd", "ad"})
                EXPECT_TRUE(got[key].is_number()) << key << " in " << res->body;
        }
    }
    // The same service has by now taken 161 bodies, 11 written by hand and 150 mutated, and must
    // still give a recommendation.
    EXPECT_FALSE(answer(good, 200).contains("error"));
}

// The executable itself: options, the address it reports, and one exchange.
class Executable : public ::testing::Test {
  protected:
    // Without PT_TOOLS_DIR the path is relative, so the tests must then be run from the directory
    // that holds "tools".
    static std::string path() {
        const char* dir = std::getenv("PT_TOOLS_DIR");
        return std::string(dir ? dir : "tools") + "/tuning-service/tuning-service";
    }
    // Takes the arguments by value so that the program's path can be put in front of them. A
    // second call within one test starts the new process first and then destroys the object of the
    // previous one.
    void spawn(std::vector<std::string> args) {
        args.insert(args.begin(), path());
        child_ = std::make_unique<tuner_test::ChildProcess>(std::move(args));
    }
    std::unique_ptr<tuner_test::ChildProcess> child_;
};

TEST_F(Executable, ServesOnTheAddressItReports) {
    // Port 0 lets the system choose a free port, so parallel runs do not collide; the printed line
    // is then how the test learns the number.
    spawn({"--host", "127.0.0.1", "--port", "0"});
    const std::string line = child_->read_line(std::chrono::seconds(10));
    int port = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "tuning-service listening on http://127.0.0.1:%d/ai/pid", &port), 1)
        << line;
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(std::chrono::seconds(60));
    const auto res =
        client.Post("/ai/pid", tuner::write_json(document(tuning_test::oven_records())), "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // Searches the raw text, so the blank after the colon is part of what is checked.
    EXPECT_NE(res->body.find("\"p1\": "), std::string::npos) << res->body;
}

TEST_F(Executable, RefusesBadOptions) {
    // Covers values that are no number, out of range (70000 is above the highest port, 65535),
    // empty or absent, and an unknown option. All must end with exit code 2, which sets them apart
    // from the 0 of --help.
    for (const auto& args : std::vector<std::vector<std::string>>{{"--port", "x"},
                                                                  {"--port", "70000"},
                                                                  {"--port", "-1"},
                                                                  {"--port", ""},
                                                                  {"--port"},
                                                                  {"--threads", "0"},
                                                                  {"--threads", "100000"},
                                                                  {"--queue", "-1"},
                                                                  {"--per-client", "0"},
                                                                  {"--bogus"}}) {
        spawn(args);
        EXPECT_EQ(child_->wait_for_exit(std::chrono::seconds(10)), 2) << args[0] << " " << args.back();
    }
}

// One line a request, with the time, the client, the records, the answer or the
// error, and the milliseconds.
TEST(ExecutableLog, TellsEachRequest) {
    service_load::ServiceProcess service;
    service_load::Clients clients(service.port());
    const std::string window = service_load::document(service_load::oven_records(7200));
    // get() waits for this answer before the second request is sent, which fixes the order of the
    // two log lines. The differing loopback addresses tell the lines apart.
    EXPECT_EQ(clients.post("127.0.0.5", window, std::chrono::seconds(60)).get().status, 200);
    EXPECT_EQ(clients.post("127.0.0.6", "[1]", std::chrono::seconds(60)).get().status, 400);
    // The client may have its answer before the log line can be read, so the test waits for the
    // second client's address to appear.
    ASSERT_TRUE(service.wait_for_log("127.0.0.6", std::chrono::seconds(5)));
    const auto log = service.log();
    ASSERT_EQ(log.size(), 2u);
    const std::regex answered(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d 127\.0\.0\.5 7200 records, 200 p1=\d+ p2=\d+ rt=\d+ ctl=\d+, \d+ ms)");
    EXPECT_TRUE(std::regex_match(log[0], answered)) << log[0];
    // A body that is not an object has no records to count, so the line shows "-" in place of a
    // number.
    const std::regex refused(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d 127\.0\.0\.6 - records, 400 error bad_request, \d+ ms)");
    EXPECT_TRUE(std::regex_match(log[1], refused)) << log[1];
}

// Asked to stop while it computes (Ctrl+C, Ctrl+Break on Windows): what is being
// computed is answered, what waits is refused with 503, a new connection finds nobody,
// and it ends with 0 soon after.
TEST(ExecutableStop, AnswersWhatItComputesAndEnds) {
    // With one thread a single request is computed at a time, and the queue of 32 has room for all
    // the others of the 20. A 503 therefore comes from the stop and not from a full queue.
    service_load::ServiceProcess service({"--threads", "1", "--queue", "32"});
    service_load::Clients clients(service.port());
    const std::string window = service_load::document(service_load::oven_records(7200));
    std::vector<std::future<service_load::Reply>> replies;
    for (int i = 0; i < 20; ++i)
        replies.push_back(
            clients.post(service_load::client_address(10 + i), window, std::chrono::seconds(60)));
    // The length matters both ways: too short and some requests have not arrived, too long and
    // none is left waiting, which would fail the check that at least one was refused.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // all in, a few answered
    const auto asked = std::chrono::steady_clock::now();
    if (!service.interrupt()) GTEST_SKIP() << "the system delivers no console event to the service here";
    int refused = 0;
    for (auto& reply : replies) {
        const auto r = reply.get();
        ASSERT_TRUE(r.status == 200 || r.status == 503) << r.status << " " << r.failure;
        if (r.status == 503) {
            EXPECT_NE(r.body.find("服务正在停止"), std::string::npos) << r.body;
            ++refused;
        }
    }
    EXPECT_GT(refused, 0);
    // Status 0 stands for no HTTP answer at all, unlike the 503 given to those already waiting.
    EXPECT_EQ(clients.post("127.0.0.50", window, std::chrono::seconds(10)).get().status, 0)
        << "nobody listens";
    EXPECT_EQ(service.wait_for_exit(std::chrono::seconds(10)), 0);
    // Counted from the request to stop and including the time to collect all replies, so this
    // bound is tighter than the ten seconds allowed just above.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(3));

    const auto log = service.log();
    const auto stopping =
        std::find(log.begin(), log.end(), "tuning-service stopping: answering the requests being computed");
    ASSERT_NE(stopping, log.end());
    // The search begins at the stopping line, so recommendations logged before the stop do not
    // count.
    EXPECT_TRUE(std::any_of(stopping, log.end(), [](const std::string& line) {
        return line.find(", 200 p1=") != std::string::npos;
    })) << "the request being computed at the stop was answered";
    EXPECT_EQ(log.back(), "tuning-service stopped");
    // Refused requests leave a line too, so the 20 sent before the stop give 20 lines; the late
    // client, which reached nobody, adds none.
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(),
                      [](const std::string& line) { return line.find(" records, ") != std::string::npos; }),
        20);
}

TEST_F(Executable, GivesItsUsage) {
    spawn({"--help"});
    EXPECT_NE(child_->read_line(std::chrono::seconds(10)).find("usage: tuning-service"), std::string::npos);
    EXPECT_EQ(child_->wait_for_exit(std::chrono::seconds(10)), 0);
}

}  // namespace
