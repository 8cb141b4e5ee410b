/*
 * Checks which lines of a text HistoryDay keeps as records and what it decodes from them. A table
 * pairs whole texts with the lines expected back; a second test damages seed lines at random and
 * holds HistoryDay to what JsonLineParser makes of the same line. The last two cover access by
 * position and moving the object. Records are compared as written JSON, so member order and the
 * difference between 25 and 25.0 count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "base/json_text.h"
#include "history/history_day.h"
#include "history/history_text.h"
#include "history/json_line.h"

using tuner::HistoryDay;
using tuner::Map;
using tuner::RecordFields;

namespace {

std::vector<std::string> dumped(const HistoryDay& day) {
    std::vector<std::string> out;
    for (const auto& r : day.records()) out.push_back(tuner::write_json(r));
    return out;
}

std::vector<std::string> read(const std::string& text) { return dumped(HistoryDay(text)); }

// A record line of exactly `bytes` bytes.
std::string line_of_size(std::size_t bytes) {
    // The head takes 21 bytes and the tail 2, so 30 gives seven x's. Below 23 the unsigned
    // subtraction wraps and the string constructor throws.
    const std::string head = R"({"PV": 25.3, "pad": ")", tail = "\"}";
    return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
}

// An object whose member holds arrays, nested `depth` deep in all.
std::string nested_line(std::size_t depth) {
    // The object is the first level, so 3 gives {"x": [[]]}. The depth must be at least 2: 1
    // leaves the member without a value.
    return "{\"x\": " + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

}  // namespace

struct ReaderCase {
    const char* name;
    std::string text;
    std::vector<std::string> records;  // as written back
};

// GoogleTest finds this by argument-dependent lookup and shows the name instead of the struct's
// raw bytes.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

class Reader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(Reader, KeepsEveryObjectLineAndSkipsEveryOtherLineOnItsOwn) {
    EXPECT_EQ(read(GetParam().text), GetParam().records);
}

const std::vector<std::string> kThree = {R"({"a": 1})", R"({"b": "x"})", R"({"c": [1, 2]})"};
const std::string kLong = line_of_size(tuner::MAX_RECORD_LINE_BYTES);

// A repeated member keeps its first place and takes its last value: z, given as 1 and later as -0,
// comes back in front as 0. Case names become part of the test names, so they must be unique.
INSTANTIATE_TEST_SUITE_P(
    Table, Reader,
    ::testing::Values(
        ReaderCase{"LF", "{\"a\": 1}\n{\"b\": \"x\"}\n{\"c\": [1, 2]}\n", kThree},
        ReaderCase{"CRLF", "{\"a\": 1}\r\n{\"b\": \"x\"}\r\n{\"c\": [1, 2]}\r\n", kThree},
        ReaderCase{"CR", "{\"a\": 1}\r{\"b\": \"x\"}\r{\"c\": [1, 2]}\r", kThree},
        ReaderCase{"Mixed", "{\"a\": 1}\r\n\r{\"b\": \"x\"}\n\n{\"c\": [1, 2]}", kThree},
        ReaderCase{"Blanks", " \t{\"a\": 1}  \n\xE3\x80\x80{\"b\": \"x\"}\xC2\xA0\n   \n{\"c\": [1, 2]}\n",
                   kThree},
        ReaderCase{"Junk",
                   "not json\n{\"a\": 1}\n[1, 2]\n\"text\"\n{\"b\": \"x\"}\n{\"torn\": \n"
                   "{\"c\": [1, 2]}\n{\"PV\": 25.3, \"time\": ",
                   kThree},
        ReaderCase{
            "NoTimeAndAnyAgeInFileOrder",
            "{\"time\": \"2024-05-01 13:00:00\"}\n{\"PV\": 1.0}\n{\"time\": \"1999-01-01 00:00:00\"}\n",
            {R"({"time": "2024-05-01 13:00:00"})", R"({"PV": 1.0})", R"({"time": "1999-01-01 00:00:00"})"}},
        ReaderCase{"MemberOrderAndJsonTypesAsRead",
                   "{\"z\": 1, \"PV\": 25, \"a\": 25.0, \"MV\": 37, \"n\": null, \"b\": true, \"z\": -0}\n",
                   {R"({"z": 0, "PV": 25, "a": 25.0, "MV": 37, "n": null, "b": true})"}},
        ReaderCase{"LeadingByteOrderMarkSpoilsTheFirstLine",
                   "\xEF\xBB\xBF{\"a\": 1}\n{\"b\": \"x\"}\n{\"c\": [1, 2]}\n",
                   {R"({"b": "x"})", R"({"c": [1, 2]})"}},
        // One damaged line, a Latin-1 byte written by another program or a line of
        // megabytes, must not hide the records around it; the bound counts the line
        // without the white space around it.
        ReaderCase{"NotUtf8OrTooLongOnTheirOwn",
                   "{\"a\": 1}\n{\"name\": \"caf\xE9\"}\nno json \xFF here\n{\"b\": \"\xC0\xAF\"}\n \t" +
                       kLong + "\xE3\x80\x80\n" + kLong + "x\n{\"c\": [1, 2]}\xFE\n{\"c\": [1, 2]}\n",
                   {R"({"a": 1})", kLong, R"({"c": [1, 2]})"}},
        ReaderCase{"NumberBeyondDoubleSkipsItsLine",
                   "{\"a\": 1}\n{\"PV\": 1e400}\n{\"x\": [-1E309]}\n{\"b\": \"x\"}\n"
                   "{\"PV\": 1e400, \"serial\": \"A\", \"time\": \"2024-05-01 13:45:07\"}\n"
                   "{\"serial\": \"A\", \"PID\": {\"P1\": 1e400, \"P2\": null, \"RT\": null, \"CTL\": 2}}\n",
                   {R"({"a": 1})", R"({"b": "x"})"}},
        ReaderCase{"NestedUpToTheBound",
                   nested_line(tuner::MAX_RECORD_DEPTH) + "\n" + nested_line(tuner::MAX_RECORD_DEPTH + 1) +
                       "\n" + nested_line(100000) + "\n",
                   {nested_line(tuner::MAX_RECORD_DEPTH)}},
        ReaderCase{"Empty", "", {}}),
    [](const auto& info) { return info.param.name; });

// The members the preview reads are decoded from the line without the record. On
// any line, the reader must keep exactly the lines it would keep by building the
// record, and the decoded members must say what the record holds.
TEST(HistoryDay, DecodedMembersAgreeWithTheRecordOnMutatedLines) {
    // Between them the seeds hold repeated members, a PV key spelled with an escape, an integer
    // one past the unsigned 64-bit range, a date that does not exist, and PV and time nested in
    // another member, where they must not count as the record's own.
    const std::vector<std::string> seeds = {
        R"({"PV": 25.3, "SV": 30.0, "MV": "37%", "serial": "A1B2C3", "time": "2024-05-01 13:45:07", "PID": {"P1": 120, "P2": 30, "RT": 60, "CTL": 2}})",
        R"({"PV": "25.3", "SV": true, "MV": 37, "time": "2024-5-1 8:05:07"})",
        R"({"PV": 1, "PV": -0, "SV": 18446744073709551616, "MV": "4\u0025", "time": 5})",
        R"({"P\u0056": null, "SV": [30.0], "MV": {"x": "1%"}, "time": "2024-05-01\u002013:45:07"})",
        R"({"x": {"PV": 1.0, "time": "2024-05-01 13:45:07"}, "time": "2024-05-01 13:45:07", "time": null})",
        R"({"MV": "", "SV": 1e308, "PV": -1.5e-3, "time": "2024-02-30 00:00:00"})",
        // The form the program writes, which the reader takes by a shorter road.
        R"({"PV": 25.3, "serial": "A1", "time": "2024-05-01 13:45:07", "PID": {"P1": null, "P2": null, "RT": null, "CTL": 2}})",
        R"({"SV": -0.0, "MV": "4\u0025", "serial": "", "time": "2024-05-01\t13:45:07"})",
        R"({"PV": 1e2, "SV": -0, "MV": "100%", "serial": "\u4e2d", "time": "2024-05-01 13:45:07", "PID": {"P1": 120, "P2": 30, "RT": 60, "CTL": 2}})",
    };
    const std::string alphabet = "{}[]:,\"\\ 0123456789.-+eE%PVSMtimeu";
    // The fixed seed gives the same lines in every run, so a failure can be repeated.
    std::mt19937 rng(13);
    tuner::JsonLineParser parser;
    for (int i = 0; i < 20000; ++i) {
        std::string line = seeds[rng() % seeds.size()];
        // Makes zero, one or two edits, so about a third of the lines stay as the seed has them.
        // The emptiness check keeps the modulo below from dividing by zero.
        for (int e = static_cast<int>(rng() % 3); e > 0 && !line.empty(); --e) {
            const std::size_t at = rng() % line.size();
            if (rng() % 2)
                line[at] = alphabet[rng() % alphabet.size()];
            else
                line.erase(at, 1);
        }
        const HistoryDay day(line);
        const auto record = parser.parse(line);
        const bool kept = record && record->is_object() && !line.empty() && line.front() == '{';
        // Must stop the test on a mismatch, since record(0) and fields(0) below need a record to
        // exist.
        ASSERT_EQ(day.size(), kept ? 1u : 0u) << line;
        if (!kept) continue;
        const Map& r = *record;
        EXPECT_EQ(tuner::write_json(day.record(0)), tuner::write_json(r)) << line;
        const RecordFields& f = day.fields(0);
        // The record decides the expected form: a PV of "25.3" is a string and so other, while a
        // missing one is absent. The value is compared only for numbers.
        const auto expect_number = [&](const char* key, RecordFields::Form form, double value) {
            const auto expected = !r.contains(key)      ? RecordFields::Form::absent
                                  : !r[key].is_number() ? RecordFields::Form::other
                                                        : RecordFields::Form::usual;
            EXPECT_EQ(form, expected) << key << " in " << line;
            if (expected != RecordFields::Form::usual) return;
            // Equality takes -0.0 and 0.0 for the same, so the sign is checked apart: -0.0 must
            // stay negative, while the integer -0 becomes plain 0.
            EXPECT_EQ(std::signbit(value), std::signbit(r[key].get<double>())) << key << " in " << line;
            EXPECT_EQ(value, r[key].get<double>()) << key << " in " << line;
        };
        expect_number("PV", f.pv, f.pv_value);
        expect_number("SV", f.sv, f.sv_value);
        if (!r.contains("MV"))
            EXPECT_EQ(f.mv, RecordFields::Form::absent) << line;
        else if (f.mv == RecordFields::Form::usual)
            EXPECT_EQ(f.mv_text, r["MV"].get<std::string>()) << line;
        else
            EXPECT_TRUE(!r["MV"].is_string() || line.find('\\') != std::string::npos) << line;
        EXPECT_EQ(f.time, r.contains("time") ? tuner::_parse_time(r["time"]) : std::nullopt) << line;
        // One bad line is enough; going on could repeat the same failure thousands of times.
        if (HasFailure()) return;
    }
}

TEST(HistoryDay, RecordsComeInFileOrderOrAtTheGivenPositions) {
    const HistoryDay day("{\"n\": 0}\nx\n{\"n\": 1}\n{\"n\": 2}\n");
    ASSERT_EQ(day.size(), 3u);
    // Positions count kept records, not lines of the text, so the skipped x takes none.
    EXPECT_EQ(day.line(1), R"({"n": 1})");
    const auto picked = day.records({2, 0});
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[0]["n"], 2);
    EXPECT_EQ(picked[1]["n"], 0);
}

TEST(HistoryDay, ViewsIntoTheTextSurviveAMove) {
    HistoryDay small("{\"MV\": \"7%\"}");  // short enough to live inside a string object
    // Moving so short a string copies its characters into the new object, so a view still pointing
    // at the old one would be left behind. A long string usually hands over its heap block, which
    // would hide that.
    HistoryDay moved = std::move(small);
    EXPECT_EQ(moved.fields(0).mv_text, "7%");
    EXPECT_EQ(moved.record(0)["MV"], "7%");
}
