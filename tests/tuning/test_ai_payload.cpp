// The request document: member order, the identity and parameter fallbacks, and
// record values passed on exactly as they were read.
#include <gtest/gtest.h>

#include "base/json_text.h"
#include "instrument/identity.h"
#include "instrument/pid_cache.h"
#include "support/forget_controller.h"
#include "tuning/ai_payload.h"

namespace {

using tuner::Map;

class AiPayload : public ::testing::Test {
  protected:
    // Identity and cached parameters are global, so the empty texts and nulls expected below hold
    // only after this reset.
    void SetUp() override { forget_controller(); }
    // Printing the document makes member order and number types part of each comparison.
    static std::string payload(const std::vector<Map>& records) {
        return tuner::write_json(tuner::build_ai_payload(records));
    }
};

TEST_F(AiPayload, EmptyListGivesDefaultsAndTheCache) {
    // Only P1 and CTL are known. The other two must appear as null, not be left out or become 0.
    tuner::_cached_pid.set({120, std::nullopt, std::nullopt, 2});
    EXPECT_EQ(payload({}), R"({"serial": "", "model": "", "soft_version": "", "SV": null, )"
                           R"("PID": {"P1": 120, "P2": null, "RT": null, "CTL": 2}, "data": []})");
}

// The array that is no record still yields an entry of three nulls, so four records give four
// entries. SV stays the text "30", and the null PID falls back to the cache, which is empty here.
TEST_F(AiPayload, RecordValuesKeepTheirTypeAndMissingOnesAreNull) {
    const std::vector<Map> records = {
        Map{{"time", "2024-05-01 13:45:07"},
            {"MV", "37%"},
            {"PV", "25.3"}},  // member order of the record is irrelevant
        Map{{"PV", 25.4}, {"serial", "X"}},
        Map::array({1, 2}),  // not a record at all
        Map{{"PV", 25.5}, {"SV", "30"}, {"MV", 12}, {"time", nullptr}, {"PID", nullptr}},
    };
    EXPECT_EQ(payload(records),
              R"({"serial": "", "model": "", "soft_version": "", "SV": "30", )"
              R"("PID": {"P1": null, "P2": null, "RT": null, "CTL": null}, "data": [)"
              R"({"PV": "25.3", "MV": "37%", "time": "2024-05-01 13:45:07"}, )"
              R"({"PV": 25.4, "MV": null, "time": null}, {"PV": null, "MV": null, "time": null}, )"
              R"({"PV": 25.5, "MV": 12, "time": null}]})");
}

// No serial_no means that the identity is unknown. The expected values are JSON text, quotes
// included, so an empty text and null stay distinct.
struct FallbackCase {
    const char* name;
    std::optional<std::string> serial_no;
    Map last;
    const char* serial;  // expected member values, as JSON text
    const char* pid;
};

class Fallbacks : public AiPayload, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(Fallbacks, PickSerialAndPid) {
    const auto& c = GetParam();
    tuner::SERIAL_NO.set(c.serial_no);
    tuner::_cached_pid.set({120, 30, 60, 2});
    // No case expects "FIRST": the serial comes from the last record alone, and when that has none
    // the result is an empty text.
    const Map doc = tuner::build_ai_payload({Map{{"serial", "FIRST"}}, c.last});
    EXPECT_EQ(tuner::write_json(doc["serial"]), c.serial);
    EXPECT_EQ(tuner::write_json(doc["PID"]), c.pid);
}

// This mirrors the cache values set in the test above; change both together.
constexpr const char* CACHE = R"({"P1": 120, "P2": 30, "RT": 60, "CTL": 2})";

// A null PID uses the cache, but an object counts as read even if all its members are null. Such
// an object goes out unchanged: the extra X stays and the missing P2 is not filled in.
INSTANTIATE_TEST_SUITE_P(
    Records, Fallbacks,
    ::testing::Values(
        FallbackCase{"identity_wins", "NO.1", Map{{"serial", "REC"}}, R"("NO.1")", CACHE},
        FallbackCase{"last_record_serial", std::nullopt, Map{{"serial", "REC"}}, R"("REC")", CACHE},
        FallbackCase{"empty_serial", std::nullopt, Map{{"serial", ""}}, R"("")", CACHE},
        FallbackCase{"serial_not_text", std::nullopt, Map{{"serial", 5}}, R"("")", CACHE},
        FallbackCase{"pid_null_uses_cache", std::nullopt, Map{{"PID", nullptr}}, R"("")", CACHE},
        FallbackCase{"pid_nulls_sent_as_read", std::nullopt,
                     Map{{"PID", Map{{"P1", nullptr}, {"P2", nullptr}, {"RT", nullptr}, {"CTL", nullptr}}}},
                     R"("")", R"({"P1": null, "P2": null, "RT": null, "CTL": null})"},
        FallbackCase{"pid_as_read", std::nullopt, Map{{"PID", Map{{"P1", 7}, {"X", "y"}}}}, R"("")",
                     R"({"P1": 7, "X": "y"})"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
