#include <gtest/gtest.h>

#include <random>

#include "base/integer.h"
#include "base/json_text.h"
#include "history/file_io.h"
#include "history/history_text.h"

using tuner::LocalDateTime;
using tuner::Map;
using tuner::MAX_RECORD_LINE_BYTES;
using tuner::trim_history_text;

namespace {

std::string joined(const std::vector<std::string_view>& pieces) {
    std::string out;
    for (auto p : pieces) out += p;
    return out;
}

// `text` with each "\n" as the platform's line end, which a rewrite writes after
// every line it keeps.
std::string with_line_ends(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += tuner::LINE_END;
        else
            out += c;
    }
    return out;
}

const LocalDateTime kCutoff{2024, 5, 1, 12, 0, 0};

// `head` + x... + "\"}" of exactly `size` bytes.
std::string padded_line(const std::string& head, std::size_t size) {
    return head + std::string(size - head.size() - 2, 'x') + "\"}";
}

}  // namespace

struct TrimCase {
    const char* name;
    std::string text;
    std::optional<std::string> rewritten;  // none: the file stays as it is
    std::string oldest;                    // of the content afterwards; "" for none
};

class Trim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(Trim, RewritesWhenDueDroppingBlankAndOldLinesOnly) {
    const auto& c = GetParam();
    const auto result = trim_history_text(c.text, kCutoff);
    EXPECT_EQ(result.pieces ? std::optional<std::string>(joined(*result.pieces)) : std::nullopt,
              c.rewritten ? std::optional<std::string>(with_line_ends(*c.rewritten)) : std::nullopt);
    EXPECT_FALSE(result.facts.has_blank);
    EXPECT_EQ(result.facts.oldest ? tuner::format_record_time(*result.facts.oldest) : "", c.oldest);
}

// Each a line of its own, against the cutoff 2024-05-01 12:00:00.
const std::string kDue = R"({"time": "2024-05-01 11:50:00"})";  // old by the slack: a rewrite is due
const std::string kAlmostDue = R"({"time": "2024-05-01 11:50:01"})";
const std::string kOld = R"({"time": "2024-05-01 11:59:59"})";   // dropped once a rewrite is due
const std::string kEdge = R"({"time": "2024-05-01 12:00:00"})";  // exactly at the cutoff: stays
const std::string kNew = R"({"time": "2024-05-01 12:01:00"})";
const std::string kDeepOld =
    R"({"time": "2024-05-01 11:00:00", "x": )" + std::string(100, '[') + std::string(100, ']') + "}";
const std::string kLatin1Old = "{\"time\": \"2024-05-01 11:00:00\", \"name\": \"caf\xE9\"}";
const std::string kLongOld =
    padded_line(R"({"time": "2024-05-01 11:00:00", "pad": ")", MAX_RECORD_LINE_BYTES + 1);

INSTANTIATE_TEST_SUITE_P(
    Table, Trim,
    ::testing::Values(
        TrimCase{"NothingOld", kEdge + "\n" + kNew + "\n", std::nullopt, "2024-05-01 12:00:00"},
        TrimCase{"NothingOldUntidy", "  " + kEdge + " \r\n" + kNew, std::nullopt, "2024-05-01 12:00:00"},
        TrimCase{"OldWithinTheSlackStays", kNew + "\n" + kAlmostDue + "\n" + kOld + "\n", std::nullopt,
                 "2024-05-01 11:50:01"},
        TrimCase{"DueAnywhereDropsAllOld", kNew + "\n" + kOld + "\n" + kDue + "\n" + kEdge + "\n",
                 kNew + "\n" + kEdge + "\n", "2024-05-01 12:00:00"},
        TrimCase{"BlankLineAloneRewrites", kNew + "\n\n" + kOld + "\n", kNew + "\n", "2024-05-01 12:01:00"},
        TrimCase{"WhiteSpaceLineIsBlank", kNew + "\n \t\xE3\x80\x80\n", kNew + "\n", "2024-05-01 12:01:00"},
        TrimCase{"RewriteTidiesKeptLines", kDue + "\r\n  " + kNew + "\t\r" + kEdge,
                 kNew + "\n" + kEdge + "\n", "2024-05-01 12:00:00"},
        TrimCase{
            "NonRecordsSurvive",
            kDue + "\nnot json\n[1, 2]\n{\"PV\": 1.0}\n{\"time\": \"2024-05-01T00:00:00\"}\n"
                   "{\"time\": 20240101}\n{\"x\": {\"time\": \"2000-01-01 00:00:00\"}}\n{\"torn\": ",
            "not json\n[1, 2]\n{\"PV\": 1.0}\n{\"time\": \"2024-05-01T00:00:00\"}\n{\"time\": 20240101}\n"
            "{\"x\": {\"time\": \"2000-01-01 00:00:00\"}}\n{\"torn\":\n",
            ""},
        TrimCase{"DeepLineJudgedLikeAnyOther", kDeepOld + "\n" + kNew + "\n", kNew + "\n",
                 "2024-05-01 12:01:00"},
        // A line that is not UTF-8 or too long is kept whatever it says, and neither
        // hides the others nor makes a rewrite due by itself.
        TrimCase{"NotUtf8LineKeptOthersJudged",
                 kOld + "\n" + kLatin1Old + "\n\xFF\n" + kDue + "\n" + kNew + "\n",
                 kLatin1Old + "\n\xFF\n" + kNew + "\n", "2024-05-01 12:01:00"},
        TrimCase{"NotUtf8LineAloneIsNoReason", kLatin1Old + "\n" + kNew + "\n", std::nullopt,
                 "2024-05-01 12:01:00"},
        TrimCase{"OverLongLineKept", kLongOld + "\n" + kDue + "\n" + kNew + "\n",
                 kLongOld + "\n" + kNew + "\n", "2024-05-01 12:01:00"},
        TrimCase{"Empty", "", std::nullopt, ""}),
    [](const auto& info) { return info.param.name; });

// Appends keep the trim's facts up to date without reading the file again: the facts
// of a text with lines appended must be those of the text merged with those of the
// new lines, whatever the lines are (an append after a torn line first ends it).
TEST(TrimFacts, OfATextWithLinesAppendedAreTheMergedFacts) {
    const std::vector<std::string> pool = {
        kDue,     kOld, kEdge, kNew,       kDeepOld,      kLatin1Old,
        kLongOld, "",   " \t", "not json", "{\"torn\": ", R"({"time": "2024-05-01 11:00:00", "n": 1)",
        "\xFF"};
    std::mt19937 rng(5);
    for (int i = 0; i < 2000; ++i) {
        std::string head, tail;
        for (int n = static_cast<int>(rng() % 4); n > 0; --n) head += pool[rng() % pool.size()] + "\n";
        if (rng() % 2) head += pool[rng() % pool.size()];  // torn: no line end
        for (int n = 1 + static_cast<int>(rng() % 2); n > 0; --n) tail += pool[rng() % pool.size()] + "\n";
        const bool torn = !head.empty() && head.back() != '\n';
        const std::string joined_text = head + (torn ? "\n" : "") + tail;
        tuner::TrimFacts merged = tuner::trim_facts(head);
        merged.merge(tuner::trim_facts(tail));
        const tuner::TrimFacts whole = tuner::trim_facts(joined_text);
        ASSERT_EQ(whole.has_blank, merged.has_blank) << joined_text;
        ASSERT_EQ(whole.oldest, merged.oldest) << joined_text;
    }
}

// The trim judges a line by its time without building the line's value. Whatever
// the line, that time must be the one a full parse of it gives.
TEST(Trim, JudgesEveryLineAsAFullParseWould) {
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
    const auto full_parse_time = [](const std::string& line) -> std::optional<LocalDateTime> {
        try {
            const Map v = Map::parse(line);
            if (!v.is_object() || !v.contains("time")) return std::nullopt;
            return tuner::_parse_time(v["time"]);
        } catch (const Map::exception&) {
            return std::nullopt;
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
        ASSERT_EQ(tuner::record_line_time(tuner::trim_unicode_space(line)), full_parse_time(line))
            << "line: " << line;
    }
}
