/*
 * Checks the exact text that write_json gives for a document: member order, spacing, number forms
 * and escapes. Each expectation is a whole string, so a change of a single space or digit fails.
 */
#include <gtest/gtest.h>

#include "base/json_text.h"

using tuner::Map;
using tuner::write_json;

TEST(JsonText, HistoryLineByteForByte) {
    // Members come out in the order they were added, not sorted, so the order of these assignments
    // is part of the expectation.
    Map rec = Map::object();
    rec["PV"] = 25.3;
    // A double keeps its ".0", while the integers below are written without one.
    rec["SV"] = 30.0;
    rec["MV"] = "37%";
    rec["serial"] = "A1B2C3";
    rec["time"] = "2024-05-01 13:45:07";
    rec["PID"] = Map::object();
    rec["PID"]["P1"] = 120;
    rec["PID"]["P2"] = 30;
    rec["PID"]["RT"] = 60;
    rec["PID"]["CTL"] = 2;
    EXPECT_EQ(write_json(rec),
              R"({"PV": 25.3, "SV": 30.0, "MV": "37%", "serial": "A1B2C3", "time": "2024-05-01 13:45:07", )"
              R"("PID": {"P1": 120, "P2": 30, "RT": 60, "CTL": 2}})");
}

TEST(JsonText, ArraysNullsAndBooleans) {
    Map doc = Map::object();
    doc["a"] = Map::array({1, nullptr, true, false, Map::array()});
    doc["o"] = Map::object();
    EXPECT_EQ(write_json(doc), R"({"a": [1, null, true, false, []], "o": {}})");
}

TEST(JsonText, EscapesOnlyWhatJsonRequires) {
    // Quotes, backslashes and control characters below 0x20 need escapes; the slash, 0x7f and the
    // Chinese characters pass unchanged.
    const std::string text = std::string("q\"b\\n\nr\rt\tb\bf\f") + '\x01' + '\x1f' + "/\x7f" + "温度";
    EXPECT_EQ(write_json(Map(text)), "\"q\\\"b\\\\n\\nr\\rt\\tb\\bf\\f\\u0001\\u001f/\x7f温度\"");
}

TEST(JsonText, NumbersInShortestFormAndNonFiniteAsNull) {
    EXPECT_EQ(write_json(Map::array({25.0, 0.1, -7, 1e-5, std::uint64_t{18446744073709551615ull}})),
              "[25.0, 0.1, -7, 1e-05, 18446744073709551615]");
    // JSON has no spelling for infinity.
    EXPECT_EQ(write_json(Map(std::numeric_limits<double>::infinity())), "null");
}

TEST(JsonText, RoundTripsThroughTheReader) {
    const std::string line =
        R"({"PV": 25.4, "MV": "36%", "time": "2024-05-01 13:45:08", "nested": {"x": [1.5, "é"]}})";
    EXPECT_EQ(write_json(Map::parse(line)), line);
}
