// The reference tuning service over real HTTP on loopback: its answers to windows
// that cannot support a recommendation, to malformed documents, and to hostile
// input, after which it must still answer a good request.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "base/json_read.h"
#include "base/json_text.h"
#include "base/numbers.h"
#include "process_model.h"
#include "recorded_window.h"
#include "support/child_process.h"
#include "support/loopback_server.h"
#include "tuning_answer.h"
#include "tuning_server.h"

namespace {

using tuner::Map;

// The set value is a Map rather than a double so that a test can also pass null or text; the
// no_set_value and set_value_text refusals do.
Map document(Map data, Map sv = 100.0) {
    return sim::request_document(std::move(data), std::move(sv), sim::Tuning{});
}

// Both readings accept any JSON value, so a row can be made unreadable on purpose. The time is the
// same in each row, which leaves only their order to tell them apart.
Map row(Map pv, Map mv) {
    return Map{{"PV", std::move(pv)}, {"MV", std::move(mv)}, {"time", "2024-05-01 08:00:00"}};
}

// Twenty minutes of the oven warming up under its poor settings, as history records.
Map oven_records(int seconds = 1200) {
    // The plant is local and built from the preset on each call, so no temperature carries over
    // from one window to the next.
    sim::Plant plant(*sim::find_preset("oven"));
    return sim::record_window(plant, seconds);
}

// Each row is identical: with a readable output this gives a window without any change, with text
// such as "abc" one without a usable record.
Map records(int count, double pv, const char* mv) {
    Map data = Map::array();
    for (int i = 0; i < count; ++i) data.push_back(row(pv, mv));
    return data;
}

class Service : public ::testing::Test {
  protected:
    // The routes go in before the server starts, so the first request already finds them.
    // GoogleTest builds a new fixture for each test, hence each test talks to a server of its own.
    void SetUp() override {
        tuner::install_tuning_routes(service_.server);
        service_.start();
    }

    // Each call makes its own client, so a connection spoiled by one hostile body cannot affect
    // the next request. The result is empty when no answer arrives within 60 seconds.
    httplib::Result post(const std::string& body, const std::string& path = "/ai/pid") {
        httplib::Client client("127.0.0.1", service_.port());
        client.set_read_timeout(std::chrono::seconds(60));
        return client.Post(path.c_str(), body, "application/json");
    }

    // The answer as the client would see it: status and a JSON object body.
    Map answer(const std::string& body, int expected_status) {
        // The ASSERT macros work only in functions that return void. This one therefore records
        // failures with EXPECT and returns a null Map, which callers must expect after a lost or
        // unreadable answer.
        const auto res = post(body);
        EXPECT_TRUE(res) << httplib::to_string(res.error());
        if (!res) return Map();
        EXPECT_EQ(res->status, expected_status) << res->body;
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
        auto parsed = tuner::read_json(res->body, 8);
        EXPECT_TRUE(parsed) << res->body;
        return parsed ? *parsed.value : Map();
    }

    LoopbackServer service_;
};

TEST_F(Service, RecommendsFromAWarmUpWindow) {
    const Map got = answer(tuner::write_json(document(oven_records())), 200);
    // A refusal comes with status 200 as well, so only the missing error member shows that a
    // recommendation was made.
    ASSERT_FALSE(got.contains("error")) << got.dump();
    // The JSON type is checked, not just the value: 120 passes, 120.0 does not.
    for (const char* key : {"p1", "p2", "rt", "ctl"}) EXPECT_TRUE(got[key].is_number_integer()) << key;
    for (const char* key : {"maxpd", "maxnd", "ad"}) EXPECT_TRUE(got[key].is_number()) << key;
    EXPECT_GE(got["p1"].get<int>(), 1);
    EXPECT_LE(got["p1"].get<int>(), 9999);
    EXPECT_GE(got["p2"].get<int>(), 1);
    EXPECT_EQ(got["ctl"], 2);                      // the period in use stays
    // With the default set value of 100 the first reading lies at 25 - 100 = -75, which clears the
    // bound of -70 by 5.
    EXPECT_LT(got["maxnd"].get<double>(), -70.0);  // the window starts at ambient, 25 degC
    // The model tells how well the window pins it down, the gate's margins, and why.
    const Map& model = got["model"];
    for (const char* key : {"gain", "time_constant", "dead_time"}) {
        // Each spread is a pair of lower and upper end that must enclose the model's own value.
        // The size is asserted first because both elements are read right after.
        const Map& range = model["spread"][key];
        ASSERT_TRUE(range.is_array() && range.size() == 2) << model.dump();
        EXPECT_LE(range[0].get<double>(), model[key].get<double>()) << key;
        EXPECT_GE(range[1].get<double>(), model[key].get<double>()) << key;
    }
    EXPECT_LE(model["margins"]["peak_sensitivity"].get<double>(), 2.0);
    // Overshoot is a fraction here: 0.05 means 5 %.
    EXPECT_LE(model["overshoot"].get<double>(), 0.05);
    EXPECT_FALSE(model["choice"].get<std::string>().empty());
}

TEST_F(Service, UnreadableRecordsAreSkipped) {
    const Map clean = document(oven_records());
    Map mixed = clean;
    // This is a reference into the copy, so the insertions below change mixed and leave clean as
    // it was.
    Map& data = mixed["data"];
    const Map junk[] = {row("abc", "37%"), row(25.0, nullptr), row(nullptr, "37%"), Map::array({1, 2}),
                        Map("x")};
    // The junk goes in at indexes 0, 100, 200, 300 and 400, so bad records turn up at the very
    // start as well as between good ones. All the positions exist, as the window is much longer.
    for (std::size_t i = 0; i < std::size(junk); ++i)
        data.insert(data.begin() + static_cast<std::ptrdiff_t>(100 * i), junk[i]);
    // Whole answers are compared, so a skipped record may leave no trace in the values, the model
    // or its texts.
    EXPECT_EQ(answer(tuner::write_json(mixed), 200), answer(tuner::write_json(clean), 200));
}

// Status 200 goes with a document that was understood but whose window or set value supports no
// recommendation, 400 with one that could not be read as a request.
struct RefusalCase {
    const char* name;
    std::string body;
    int status;
    const char* text;  // part of the error text
};

// Service already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Refusal : public Service, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, AnswersWithAnErrorText) {
    const auto& c = GetParam();
    const Map got = answer(c.body, c.status);
    ASSERT_TRUE(got.is_object());
    // The error must be the only member, so that no client can mistake part of a refusal for
    // settings.
    ASSERT_EQ(got.size(), 1u) << got.dump();
    ASSERT_TRUE(got["error"].is_string());
    EXPECT_NE(got["error"].get<std::string>().find(c.text), std::string::npos) << got["error"];
}

// Ten minutes in which the output wanders slowly and the temperature does something else.
Map unrelated_records() {
    // The fixed seed gives the same window on each run with a given standard library; the
    // distribution's algorithm may differ between libraries.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> wander(-0.3, 0.3);
    Map data = Map::array();
    double pv = 100.0, mv = 50.0;
    for (int i = 0; i < 600; ++i) {
        // Temperature and output use separate draws, so neither follows the other. The output
        // moves by at most 3 * 0.3 = 0.9 a step and is clamped to 0 to 100.
        pv += wander(rng);
        mv = std::clamp(mv + 3.0 * wander(rng), 0.0, 100.0);
        // Readings get the coarse form of a record: 100.04 becomes 100.0, and an output of 49.7
        // becomes "50%".
        data.push_back(row(std::round(pv * 10) / 10, tuner::format_fixed(mv, 0) + "%"));
    }
    return data;
}

// Ten minutes of the oven whose output jumps at random from one second to the next.
Map jumping_output_records() {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> output(0, 100);
    Map data = oven_records(600);
    // Only the output is replaced. The temperatures stay as recorded, so they no longer belong to
    // the outputs beside them.
    for (Map& r : data) r["MV"] = tuner::format_fixed(output(rng), 0) + "%";
    return data;
}

// The Chinese texts are fragments of the messages, two of them with the number of usable records.
// In invalid_utf8 the byte 0xC3 opens a two-byte sequence that 0x28 cannot continue. The lambda
// names each test after its case, so names must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Windows, Refusal,
    ::testing::Values(
        RefusalCase{"too_few_records", tuner::write_json(document(oven_records(200))), 200,
                    "可用的历史数据太少（200 条"},
        RefusalCase{"too_few_readable", tuner::write_json(document(records(600, 100.0, "abc"))), 200,
                    "太少（0 条"},
        RefusalCase{"flat", tuner::write_json(document(records(600, 100.0, "37%"))), 200, "几乎没有变化"},
        RefusalCase{"no_set_value", tuner::write_json(document(oven_records(), nullptr)), 200, "设定值 SV"},
        RefusalCase{"set_value_text", tuner::write_json(document(oven_records(), "abc")), 200, "设定值 SV"},
        RefusalCase{"no_credible_model", tuner::write_json(document(unrelated_records())), 200,
                    "无法得到可信的过程模型"},
        RefusalCase{"jumping_output", tuner::write_json(document(jumping_output_records())), 200,
                    "rt 设为 0"},
        RefusalCase{"not_json", "{\"data\": [", 400, "不是有效的 JSON"},
        RefusalCase{"empty", "", 400, "不是有效的 JSON"},
        RefusalCase{"invalid_utf8", "{\"serial\": \"\xC3\x28\", \"data\": []}", 400, "UTF-8"},
        RefusalCase{"not_an_object", "[1, 2]", 400, "JSON 对象"},
        RefusalCase{"no_data", R"({"SV": 100.0})", 400, "data"},
        RefusalCase{"data_not_a_list", R"({"SV": 100.0, "data": {"PV": 1}})", 400, "data"},
        RefusalCase{"deep", std::string(100000, '['), 400, "nested deeper"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Service, RefusesOtherPathsAndOversizedBodiesWithAJsonError) {
    // The second body is one byte over the limit. The two arrays run in parallel: the unknown path
    // expects 404, the large body 413.
    const std::pair<std::string, std::string> requests[] = {
        {"/ai/other", "{}"}, {"/ai/pid", std::string(tuner::MAX_REQUEST_BYTES + 1, ' ')}};
    const int statuses[] = {404, 413};
    for (std::size_t i = 0; i < std::size(requests); ++i) {
        const auto res = post(requests[i].second, requests[i].first);
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_EQ(res->status, statuses[i]);
        const auto body = tuner::read_json(res->body, 4);
        ASSERT_TRUE(body) << res->body;
        EXPECT_TRUE((*body.value)["error"].is_string()) << res->body;
    }
}

// Documents a careless or hostile sender might post: each gets 200 or 400 with a
// JSON object that holds an error text or the seven values, and the service goes on.
TEST_F(Service, SurvivesHostileDocuments) {
    // 300 records are enough for a recommendation, which the last line of this test relies on;
    // too_few_records shows that 200 are not.
    const std::string good = tuner::write_json(document(oven_records(300)));
    // The fixed bodies aim at nesting, number range, wrong types and encoding. For example, 1e308
    // and -1e308 are both finite, but their difference of 2e308 no longer fits a double.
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
    std::mt19937 rng(11);
    for (int i = 0; i < 150; ++i) {
        std::string mutated = good;
        // The range ends at the last byte of the unchanged document, so the position is valid for
        // each kind of change below.
        std::uniform_int_distribution<std::size_t> at(0, mutated.size() - 1);
        switch (i % 4) {
            case 0:
                mutated[at(rng)] = static_cast<char>(rng());
                break;
            case 1:
                // At least the last byte is lost, and a draw of 0 leaves an empty body.
                mutated.resize(at(rng));
                break;
            case 2:
                // One to three copies of a single structural character go in, which upsets the
                // nesting or the quoting.
                mutated.insert(at(rng), std::string(1 + rng() % 3, "[{\":,"[rng() % 5]));
                break;
            default:
                // Between 1 and 50 bytes are removed; erase stops at the end of the string when
                // fewer remain.
                mutated.erase(at(rng), 1 + rng() % 50);
                break;
        }
        bodies.push_back(std::move(mutated));
    }
    for (const std::string& body : bodies) {
        const auto res = post(body);
        // The test stops at the first body without an answer. The message shows only its first 200
        // bytes, since some bodies are far longer.
        ASSERT_TRUE(res) << "no answer to: " << body.substr(0, 200);
        ASSERT_TRUE(res->status == 200 || res->status == 400) << res->status;
        const auto parsed = tuner::read_json(res->body, 4);
        ASSERT_TRUE(parsed && parsed.value->is_object()) << res->body;
        const Map& got = *parsed.value;
        // A changed document can still be a good one, so a full set of values is as acceptable as
        // an error text.
        if (got.contains("error")) {
            EXPECT_TRUE(got["error"].is_string());
        } else {
            for (const char* key : {"p1", "p2", "rt", "ctl", "maxpd", "maxnd", "ad"})
                EXPECT_TRUE(got[key].is_number()) << key << " in " << res->body;
        }
    }
    // The unchanged document must still get a recommendation after all the others.
    EXPECT_FALSE(answer(good, 200).contains("error"));
}

// The executable itself: options, the address it reports, and one exchange.
class Executable : public ::testing::Test {
  protected:
    // Without PT_TOOLS_DIR the path is relative to the working directory:
    // tools/tuning-service/tuning-service.
    static std::string path() {
        const char* dir = std::getenv("PT_TOOLS_DIR");
        return std::string(dir ? dir : "tools") + "/tuning-service/tuning-service";
    }
    // Starts the program with `args`.
    void spawn(std::vector<std::string> args) {
        // The program's path goes in front of its options. The list is taken by value, so the
        // caller's own args still start with the first option.
        args.insert(args.begin(), path());
        child_ = std::make_unique<tuner_test::ChildProcess>(std::move(args));
    }
    std::unique_ptr<tuner_test::ChildProcess> child_;
};

TEST_F(Executable, ServesOnTheAddressItReports) {
    // Port 0 lets the system pick a free port, so the test cannot collide with another program;
    // the real number comes from the line the program prints.
    spawn({"--host", "127.0.0.1", "--port", "0"});
    const std::string line = child_->read_line(std::chrono::seconds(10));
    int port = 0;
    // A return value of 1 means that the text up to the port matched and the number was read.
    ASSERT_EQ(std::sscanf(line.c_str(), "tuning-service listening on http://127.0.0.1:%d/ai/pid", &port), 1)
        << line;
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(std::chrono::seconds(60));
    const auto res = client.Post("/ai/pid", tuner::write_json(document(oven_records())), "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // A refusal would also have status 200, so the body is searched for a value.
    EXPECT_NE(res->body.find("\"p1\": "), std::string::npos) << res->body;
}

// Exit code 2 is expected for text in place of a number, for a port above 65535 and for an unknown
// option.
TEST_F(Executable, RefusesBadOptions) {
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--port", "x"}, {"--port", "70000"}, {"--bogus"}}) {
        spawn(args);
        EXPECT_EQ(child_->wait_for_exit(std::chrono::seconds(10)), 2) << args[0];
    }
}

}  // namespace
