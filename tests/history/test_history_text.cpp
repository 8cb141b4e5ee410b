#include <gtest/gtest.h>

#include <random>

#include "history/history_text.h"

using tuner::LocalDateTime;
using tuner::Map;
using tuner::trim_history_text;

namespace {

std::string joined(const std::vector<std::string_view>& pieces) {
    std::string out;
    for (auto p : pieces) out += p;
    return out;
}

const LocalDateTime kCutoff{2024, 5, 1, 12, 0, 0};

}  // namespace

struct TrimCase {
    const char* name;
    std::string text;
    std::optional<std::string> rewritten;  // none: the file stays as it is
};

class Trim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(Trim, DropsBlankAndOldLinesOnly) {
    const auto& c = GetParam();
    const auto pieces = trim_history_text(c.text, kCutoff);
    EXPECT_EQ(pieces ? std::optional<std::string>(joined(*pieces)) : std::nullopt, c.rewritten);
}

const std::string kOld = R"({"time": "2024-05-01 11:59:59"})";   // one second before the cutoff
const std::string kEdge = R"({"time": "2024-05-01 12:00:00"})";  // exactly at the cutoff
const std::string kNew = R"({"time": "2024-05-01 12:01:00"})";
const std::string kDeepOld =
    R"({"time": "2024-05-01 11:00:00", "x": )" + std::string(100, '[') + std::string(100, ']') + "}";

INSTANTIATE_TEST_SUITE_P(
    Table, Trim,
    ::testing::Values(
        TrimCase{"NothingOld", kEdge + "\n" + kNew + "\n", std::nullopt},
        TrimCase{"NothingOldUntidy", "  " + kEdge + " \r\n" + kNew, std::nullopt},
        TrimCase{"OldDropped", kOld + "\n" + kEdge + "\n" + kNew + "\n", kEdge + "\n" + kNew + "\n"},
        TrimCase{"OldAnywhere", kNew + "\n" + kOld + "\n" + kEdge + "\n", kNew + "\n" + kEdge + "\n"},
        TrimCase{"BlankLineAloneRewrites", kNew + "\n\n" + kEdge + "\n", kNew + "\n" + kEdge + "\n"},
        TrimCase{"WhiteSpaceLineIsBlank", kNew + "\n \t\xE3\x80\x80\n", kNew + "\n"},
        TrimCase{"RewriteTidiesKeptLines", kOld + "\r\n  " + kNew + "\t\r" + kEdge,
                 kNew + "\n" + kEdge + "\n"},
        TrimCase{
            "NonRecordsSurvive",
            kOld + "\nnot json\n[1, 2]\n{\"PV\": 1.0}\n{\"time\": \"2024-05-01T00:00:00\"}\n"
                   "{\"time\": 20240101}\n{\"x\": {\"time\": \"2000-01-01 00:00:00\"}}\n{\"torn\": ",
            "not json\n[1, 2]\n{\"PV\": 1.0}\n{\"time\": \"2024-05-01T00:00:00\"}\n{\"time\": 20240101}\n"
            "{\"x\": {\"time\": \"2000-01-01 00:00:00\"}}\n{\"torn\":\n"},
        TrimCase{"DeepLineJudgedLikeAnyOther", kDeepOld + "\n" + kNew + "\n", kNew + "\n"},
        TrimCase{"InvalidUtf8LeavesAll", kOld + "\n\xFF\n", std::nullopt},
        TrimCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// Most lines skip the trim's full check because they cannot be old records. Whatever
// the line, the decision must be the one a full parse of it gives.
TEST(Trim, DecidesEveryLineAsAFullParseWould) {
    const std::vector<std::string> seeds = {
        R"({"PV": 25.3, "time": "2024-05-01 11:00:00"})",
        R"({"time": "2024-05-01 12:30:00", "PV": 1})",
        R"({"ti\u006de": "2024-05-01 11:00:00"})",
        R"({"time": "2024\u002d05-01 11:00:00"})",
        R"({"time": "2024-05-01\t11:00:00"})",
        R"({"x": {"time": "2024-05-01 11:00:00"}})",
        R"({"time": "2024-05-01 11:00:00", "time": "2024-05-01 12:30:00"})",
        R"({"time": "2024-05-01 12:30:00", "time": "2024-05-01 11:00:00"})",
        R"({"time": "2024-05-01 11:00:00", "time": 5})",
        "{\"time\"\t:\t\"2024-05-01 11:00:00\"}",
        R"({"a": "\"time\": \"2024-05-01 11:00:00\""})",
        R"({"a": "time", "b": "2024-05-01 11:00:00"})",
        R"(["time", "2024-05-01 11:00:00"])",
        R"({"time": "2024-5-1 11:0:0"})",
    };
    const std::string alphabet = "{}[]:,\" \t\\0123456789-timeu";
    const auto full_parse_drops = [](const std::string& line) {
        try {
            const Map v = Map::parse(line);
            if (!v.is_object() || !v.contains("time")) return false;
            const auto t = tuner::_parse_time(v["time"]);
            return t && *t < kCutoff;
        } catch (const Map::exception&) {
            return false;
        }
    };
    std::mt19937 rng(11);
    for (int i = 0; i < 20000; ++i) {
        std::string line = seeds[rng() % seeds.size()];
        for (int e = 1 + static_cast<int>(rng() % 2); e > 0; --e) {
            const std::size_t at = rng() % line.size();
            if (rng() % 2)
                line[at] = alphabet[rng() % alphabet.size()];
            else
                line.erase(at, 1);
            if (line.empty()) line = "x";
        }
        if (line.find_first_not_of(" \t") == std::string::npos) continue;  // blank: always dropped
        const auto pieces = trim_history_text(line + "\n", kCutoff);
        ASSERT_EQ(pieces.has_value(), full_parse_drops(line)) << "line: " << line;
    }
}
