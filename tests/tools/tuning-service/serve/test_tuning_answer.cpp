// The service's answer to one request body, without HTTP: the answer's members, and
// every refusal with its status, its reason word and what its text tells the operator.
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <ostream>
#include <string>

#include "base/json_text.h"
#include "request_documents.h"
#include "serve/tuning_answer.h"

namespace {

using tuner::Map;
using tuning_test::document;

TEST(Answer, RecommendsFromAWarmUpWindowWithEveryMember) {
    const tuner::ServiceReply reply =
        tuner::answer_tuning_request(tuner::write_json(document(tuning_test::oven_records())));
    ASSERT_EQ(reply.status, 200) << reply.body.dump();
    EXPECT_TRUE(reply.reason.empty()) << reply.reason;
    const Map& got = reply.body;
    ASSERT_FALSE(got.contains("error")) << got.dump();
    for (const char* key : {"p1", "p2", "rt", "ctl"}) EXPECT_TRUE(got[key].is_number_integer()) << key;
    for (const char* key : {"maxpd", "maxnd", "ad"}) EXPECT_TRUE(got[key].is_number()) << key;
    EXPECT_GE(got["p1"].get<int>(), 1);
    EXPECT_LE(got["p1"].get<int>(), 9999);
    EXPECT_GE(got["p2"].get<int>(), 1);
    EXPECT_EQ(got["ctl"], 2);                      // the period in use stays
    EXPECT_LT(got["maxnd"].get<double>(), -70.0);  // the window starts at ambient, 25 degC

    const Map& model = got["model"];
    ASSERT_TRUE(model.is_object()) << got.dump();
    for (const char* key : {"gain", "time_constant", "dead_time", "fit", "rms_error", "mv_noise",
                            "peak_sensitivity", "overshoot"})
        EXPECT_TRUE(model[key].is_number()) << key;
    ASSERT_TRUE(model["lags"].is_array());
    ASSERT_FALSE(model["lags"].empty());
    EXPECT_EQ(model["shape"], "P" + std::to_string(model["lags"].size()) + "D");
    double lag_sum = 0.0;
    for (const Map& lag : model["lags"]) lag_sum += lag.get<double>();
    EXPECT_NEAR(model["time_constant"].get<double>(), lag_sum, 0.1 * model["lags"].size());
    // The spread holds the nominal model, and the set it spans is given.
    for (const char* key : {"gain", "time_constant", "dead_time"}) {
        const Map& range = model["spread"][key];
        ASSERT_TRUE(range.is_array() && range.size() == 2) << model.dump();
        EXPECT_LE(range[0].get<double>(), model[key].get<double>()) << key;
        EXPECT_GE(range[1].get<double>(), model[key].get<double>()) << key;
    }
    EXPECT_GT(model["spread"]["effective_samples"].get<double>(), 0.0);
    ASSERT_TRUE(model["set"].is_array());
    ASSERT_FALSE(model["set"].empty());
    EXPECT_EQ(model["set"][0]["gain"], model["gain"]);  // the nominal first
    for (const Map& m : model["set"]) {
        EXPECT_TRUE(m["shape"].is_string()) << m.dump();
        EXPECT_GT(m["gain"].get<double>(), 0.0) << m.dump();
        EXPECT_EQ(m["shape"], "P" + std::to_string(m["lags"].size()) + "D") << m.dump();
        EXPECT_GE(m["dead_time"].get<double>(), 0.0) << m.dump();
    }
    // The gate's margins, within its limits.
    for (const char* key : {"peak_sensitivity", "gain_margin", "phase_margin"})
        EXPECT_TRUE(model["margins"][key].is_number()) << key;
    EXPECT_LE(model["margins"]["peak_sensitivity"].get<double>(), 2.0);
    EXPECT_LE(model["peak_sensitivity"].get<double>(), 2.0);
    EXPECT_GE(model["peak_sensitivity"].get<double>(), model["margins"]["peak_sensitivity"].get<double>());
    EXPECT_LE(model["overshoot"].get<double>(), 0.05);
    EXPECT_FALSE(model["choice"].get<std::string>().empty());
}

// Records that cannot be read are skipped, whatever they hold: the answer is the one to
// the clean window.
TEST(Answer, SkipsUnreadableRecords) {
    const Map clean = document(tuning_test::oven_records());
    Map mixed = clean;
    Map& data = mixed["data"];
    const Map junk[] = {tuning_test::row("abc", "37%"), tuning_test::row(25.0, nullptr),
                        tuning_test::row(nullptr, "37%"), Map::array({1, 2}), Map("x")};
    for (std::size_t i = 0; i < std::size(junk); ++i)
        data.insert(data.begin() + static_cast<std::ptrdiff_t>(100 * i), junk[i]);
    EXPECT_EQ(tuner::answer_tuning_request(tuner::write_json(mixed)).body,
              tuner::answer_tuning_request(tuner::write_json(clean)).body);
}

// The settings that run now come from the document's PID, whole numbers within the
// registers' ranges; the answer's choice tells what became of them.
struct CurrentCase {
    const char* name;
    Map pid;     // the document's PID; null: none
    bool known;  // whether the answer takes settings as running now
    int ctl;     // the answer's control period
};
std::ostream& operator<<(std::ostream& os, const CurrentCase& c) { return os << c.name; }

class CurrentSettings : public ::testing::TestWithParam<CurrentCase> {};

TEST_P(CurrentSettings, AreReadFromTheDocumentsPid) {
    const CurrentCase& c = GetParam();
    Map doc = tuning_test::document_without_pid(tuning_test::oven_records());
    if (!c.pid.is_null()) doc["PID"] = c.pid;
    const tuner::ServiceReply reply = tuner::answer_tuning_request(tuner::write_json(doc));
    ASSERT_EQ(reply.status, 200);
    ASSERT_TRUE(reply.reason.empty()) << reply.body.dump();
    const std::string choice = reply.body["model"]["choice"].get<std::string>();
    // The oven's own start oscillates: where it is known, the answer makes it safe.
    EXPECT_EQ(choice.find("当前参数") != std::string::npos, c.known) << choice;
    EXPECT_EQ(reply.body["ctl"], c.ctl);
}

// SIMC's limit for the oven's period is a third of the dead time its records show (its
// 20 s, and half its 2 s period, which holds each period's share); unknown, it is taken.
INSTANTIATE_TEST_SUITE_P(
    Documents, CurrentSettings,
    ::testing::Values(
        CurrentCase{"whole", Map{{"P1", 30}, {"P2", 60}, {"RT", 0}, {"CTL", 2}}, true, 2},
        CurrentCase{"numbers_as_texts", Map{{"P1", "30"}, {"P2", "60"}, {"RT", "0"}, {"CTL", "2"}}, true, 2},
        CurrentCase{"none", Map(), false, 7},
        CurrentCase{"band_out_of_range", Map{{"P1", 0}, {"P2", 60}, {"RT", 0}, {"CTL", 2}}, false, 2},
        CurrentCase{"not_whole", Map{{"P1", 30.5}, {"P2", 60}, {"RT", 0}, {"CTL", 2}}, false, 2},
        CurrentCase{"period_alone", Map{{"CTL", 4}}, false, 4},
        CurrentCase{"period_out_of_range", Map{{"P1", 30}, {"P2", 60}, {"RT", 0}, {"CTL", 256}}, false, 7},
        CurrentCase{"not_an_object", Map::array({30, 60, 0, 2}), false, 7}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    std::string body;
    int status;
    const char* reason;
    const char* text;  // part of the error text
};
std::ostream& operator<<(std::ostream& os, const RefusalCase& c) { return os << c.name; }

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, AnswersWithItsReasonAndAnErrorText) {
    const RefusalCase& c = GetParam();
    const tuner::ServiceReply reply = tuner::answer_tuning_request(c.body);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.reason, c.reason);
    ASSERT_TRUE(reply.body.is_object());
    ASSERT_EQ(reply.body.size(), 1u) << reply.body.dump();
    ASSERT_TRUE(reply.body["error"].is_string());
    EXPECT_NE(reply.body["error"].get<std::string>().find(c.text), std::string::npos) << reply.body["error"];
}

std::string json(const Map& doc) { return tuner::write_json(doc); }

INSTANTIATE_TEST_SUITE_P(
    Requests, Refusal,
    ::testing::Values(
        RefusalCase{"not_json", "{\"data\": [", 400, "bad_request", "不是有效的 JSON"},
        RefusalCase{"empty", "", 400, "bad_request", "不是有效的 JSON"},
        RefusalCase{"invalid_utf8", "{\"serial\": \"\xC3\x28\", \"data\": []}", 400, "bad_request", "UTF-8"},
        RefusalCase{"deep", std::string(100000, '['), 400, "bad_request", "nested deeper"},
        RefusalCase{"not_an_object", "[1, 2]", 400, "bad_request", "JSON 对象"},
        RefusalCase{"no_data", R"({"SV": 100.0})", 400, "bad_request", "data"},
        RefusalCase{"data_not_a_list", R"({"SV": 100.0, "data": {"PV": 1}})", 400, "bad_request", "data"},
        RefusalCase{"no_set_value", json(document(tuning_test::oven_records(), nullptr)), 200, "no_sv",
                    "设定值 SV"},
        RefusalCase{"set_value_text", json(document(tuning_test::oven_records(), "abc")), 200, "no_sv",
                    "设定值 SV"},
        RefusalCase{"set_value_infinite", json(document(tuning_test::oven_records(), "inf")), 200, "no_sv",
                    "设定值 SV"},
        RefusalCase{"too_few_records", json(document(tuning_test::oven_records(200))), 200, "too_few_records",
                    "可用的历史数据太少（200 条"},
        RefusalCase{"too_few_readable", json(document(tuning_test::records(600, 100.0, "abc"))), 200,
                    "too_few_records", "太少（0 条"},
        RefusalCase{"jumping_output", json(document(tuning_test::jumping_output_records())), 200,
                    "chattering_output", "rt 设为 0"},
        RefusalCase{"flat", json(document(tuning_test::records(600, 100.0, "37%"))), 200, "no_excitation",
                    "几乎没有变化"},
        RefusalCase{"output_still",
                    json(tuning_test::document_without_pid(tuning_test::still_output_records())), 200,
                    "output_still", "输出的变化不足 2%"},
        RefusalCase{"no_credible_model", json(document(tuning_test::unrelated_records())), 200, "poor_fit",
                    "无法得到可信的过程模型"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
