/*
 * Holds JsonLineParser to the verdicts of Map::parse, first on a table of lines, then on random
 * mutations of them. Each line is put to both entry points: parse, whose value is compared as
 * dumped text, and object_time, which must find the same top-level time. The later tests need no
 * second parser: they state outright the number types, the depth limit and the handling of a byte
 * order mark, and compare short decimals with from_chars.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <iterator>
#include <random>

#include "history/json_line.h"

using tuner::JsonLineParser;
using tuner::Map;

namespace {

// What a validating DOM parser makes of the line: its value with types (1 and 1.0
// differ in the dump), or none.
std::optional<std::string> reference(const std::string& line) {
    try {
        return Map::parse(line).dump();
    } catch (const Map::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> ours(JsonLineParser& parser, const std::string& line) {
    auto v = parser.parse(line);
    if (!v) return std::nullopt;
    return v->dump();
}

std::optional<std::string> reference_time(const std::string& line) {
    try {
        const Map v = Map::parse(line);
        // Map keeps the last of repeated keys, so a text time followed by "time": 5 counts as no
        // time. The contains check must come first, as a const Map cannot add a missing key.
        if (v.is_object() && v.contains("time") && v["time"].is_string()) return v["time"].get<std::string>();
    } catch (const Map::exception&) {
    }
    // A broken line and a sound one without a text time end up alike, so object_time must not
    // report a time from a line that turns out to be malformed further on.
    return std::nullopt;
}

void expect_same_as_reference(JsonLineParser& parser, const std::string& line) {
    EXPECT_EQ(ours(parser, line), reference(line)) << "line: " << line;
    const auto time = parser.object_time(line);
    EXPECT_EQ(time ? std::optional<std::string>(*time) : std::nullopt, reference_time(line))
        << "line: " << line;
}

// These lines also seed the mutation test, so a new entry widens both. They are C strings, which a
// raw NUL would cut short; the NUL case is therefore written as an escape. The long integers sit
// in pairs on either side of the 64-bit limits: 18446744073709551615 still fits unsigned, the next
// one does not.
const char* const kLines[] = {
    R"({"PV": 25.3, "SV": 30.0, "MV": "37%", "serial": "A1B2C3", "time": "2024-05-01 13:45:07", "PID": {"P1": 120, "P2": 30, "RT": 60, "CTL": 2}})",
    R"({"time": "2024-05-01 13:45:07"})",
    R"({})",
    R"([])",
    R"({"a":[1,[2,[3,{}]],{"b":null}]})",
    "  {\"a\" :\t1 }  ",
    R"("text")",
    "12",
    "-0",
    "-0.0",
    "0",
    "1.5e3",
    "1E+2",
    "1e-2",
    "-12.5E-1",
    "18446744073709551615",
    "18446744073709551616",
    "-9223372036854775808",
    "-9223372036854775809",
    "1e308",
    "1e309",
    "-1e400",
    "1e-400",
    "5e-324",
    "123456789012345678901234567890",
    "0.1",
    "true",
    "false",
    "null",
    // texts: escapes, surrogate pairs, raw UTF-8
    R"({"s": "\"\\\/\b\f\n\r\t\u0041\u00e9\u4e2d\ud83d\ude00"})",
    "{\"s\": \"\xE4\xB8\xAD\xF0\x9F\x98\x80\"}",
    R"({"s": "\u0000"})",
    R"({"s": "\uDBFF\uDFFF"})",
    // member order and duplicates
    R"({"b": 1, "a": 2, "b": 3})",
    R"({"time": "2024-05-01 13:45:07", "time": 5})",
    R"({"time": 5, "time": "2024-05-01 13:45:07"})",
    R"({"x": {"time": "2024-05-01 13:45:07"}})",
    R"({"ti\u006de": "2024-05-01 13:45:07"})",
    R"({"time": "2024\u002d05-01 13:45:07"})",
    // refused
    "",
    " ",
    "{",
    "}",
    "[",
    "{\"a\"}",
    "{\"a\":}",
    "{\"a\":1,}",
    "[1,]",
    "[,1]",
    "{,}",
    "{\"a\" 1}",
    "{1: 2}",
    "{'a': 1}",
    "[1 2]",
    "{} {}",
    "{}x",
    "01",
    "-",
    "+1",
    ".5",
    "1.",
    "1e",
    "1e+",
    "0x10",
    "- 1",
    "NaN",
    "Infinity",
    "-Infinity",
    "tru",
    "True",
    "nul",
    "nulll",
    R"("\x")",
    R"("\u12")",
    R"("\u12G4")",
    R"("\ud800")",
    R"("\udc00")",
    R"("\ud800\u0041")",
    R"("\ud800x")",
    "\"a\tb\"",
    "\"a\nb\"",
    "\"a\x01\"",
    "\"abc",
    "{\"a\": 1}\x0b",
    "\x0c{}",
    "[1]\x7f",
    // invalid UTF-8 inside a text: stray continuation, overlong, surrogate, above U+10FFFF, truncated
    "\"\x80\"",
    "\"\xC0\xAF\"",
    "\"\xED\xA0\x80\"",
    "\"\xF4\x90\x80\x80\"",
    "\"\xE4\xB8\"",
    "\"\xF5\x80\x80\x80\"",
};

}  // namespace

TEST(JsonLine, AcceptsAndBuildsExactlyWhatTheDomParserDoes) {
    JsonLineParser parser;
    for (const char* line : kLines) expect_same_as_reference(parser, line);
    // Many members, some repeated (also behind an escape), some holding containers.
    std::string many = "{";
    // 40 members share the 13 keys k0 to k12, so k1 comes with [1], [14] and [27]. The escaped key
    // added below also reads as k1 and must replace them with its object.
    for (int i = 0; i < 40; ++i) many += "\"k" + std::to_string(i % 13) + "\": [" + std::to_string(i) + "], ";
    expect_same_as_reference(parser, many + "\"k\\u0031\": {\"x\": 1}, \"time\": \"2024-05-01 13:45:07\"}");
}

// Mutations of valid lines reach the corners a hand-written table misses: the
// parser keeps its buffers between calls, so a stale state would show here too.
TEST(JsonLine, AgreesWithTheDomParserOnMutatedLines) {
    JsonLineParser parser;
    // The fixed seed lets a failing line come up again on the next run.
    std::mt19937 rng(20240501);
    // Bytes are picked singly, so the multi-byte characters at the end mostly go in as broken
    // UTF-8.
    const std::string alphabet =
        "{}[]:,\"\\/ \t0123456789.-+eEtrufalsn\x01\x7f\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
    for (int i = 0; i < 20000; ++i) {
        std::string line = kLines[rng() % std::size(kLines)];
        const int edits = 1 + static_cast<int>(rng() % 3);
        // An erase can empty the line, and the modulo below would then divide by zero.
        for (int e = 0; e < edits && !line.empty(); ++e) {
            const std::size_t at = rng() % line.size();
            switch (rng() % 4) {
                case 0:
                    line.erase(at, 1 + rng() % 3);
                    break;
                case 1:
                    line.insert(at, 1, alphabet[rng() % alphabet.size()]);
                    break;
                case 2:
                    line[at] = alphabet[rng() % alphabet.size()];
                    break;
                default:
                    // substr makes a copy, so inserting a piece of the line into itself is well
                    // defined; near the end the piece is just shorter.
                    line.insert(at, line.substr(rng() % line.size(), 1 + rng() % 8));
                    break;
            }
        }
        expect_same_as_reference(parser, line);
        // The EXPECTs in the helper do not stop the test, so without this one fault could print
        // thousands of lines.
        if (HasFailure()) return;
    }
}

TEST(JsonLine, AByteOrderMarkIsNotWhiteSpace) {
    JsonLineParser parser;
    EXPECT_FALSE(parser.parse("\xEF\xBB\xBF{\"a\": 1}"));
}

TEST(JsonLine, KeepsIntegerAndDoubleTypesApart) {
    JsonLineParser parser;
    const auto v = parser.parse(R"({"u": 120, "i": -3, "z": -0, "d": 120.0, "big": 18446744073709551616})");
    ASSERT_TRUE(v);
    EXPECT_TRUE((*v)["u"].is_number_unsigned());
    // is_number_integer holds for unsigned values too, hence the second half of the check.
    EXPECT_TRUE((*v)["i"].is_number_integer() && !(*v)["i"].is_number_unsigned());
    EXPECT_TRUE((*v)["z"].is_number_integer());
    EXPECT_TRUE((*v)["d"].is_number_float());
    EXPECT_TRUE((*v)["big"].is_number_float());
}

TEST(JsonLine, BoundsTheDepthOfBuiltValuesButNotOfScannedLines) {
    JsonLineParser parser;
    const auto nested = [](std::size_t depth) {
        // The inner {} counts as a level, so depth 3 gives [[{}]].
        return std::string(depth - 1, '[') + "{}" + std::string(depth - 1, ']');
    };
    EXPECT_TRUE(parser.parse(nested(tuner::MAX_RECORD_DEPTH)));
    EXPECT_FALSE(parser.parse(nested(tuner::MAX_RECORD_DEPTH + 1)));
    // Far beyond anything a recursive parser or a Map copy would survive.
    const std::string deep = R"({"time": "2024-05-01 13:45:07", "x": )" + nested(1000000) + "}";
    EXPECT_FALSE(parser.parse(deep));
    const auto time = parser.object_time(deep);
    ASSERT_TRUE(time);
    EXPECT_EQ(*time, "2024-05-01 13:45:07");
    // Cuts the final "]}" and puts back only the brace. The time at the front is intact, yet the
    // unbalanced rest must void it.
    EXPECT_FALSE(parser.object_time(deep.substr(0, deep.size() - 2) + "}"));  // one bracket short
}

// Short decimals, nearly every number of a history, take a shortcut to their double;
// it must give the correctly rounded value, as from_chars does, digit for digit.
TEST(JsonLine, ShortDecimalsReadAsTheirCorrectlyRoundedDouble) {
    JsonLineParser parser;
    std::mt19937_64 rng(7);
    for (int i = 0; i < 100000; ++i) {
        const int digits = 1 + static_cast<int>(rng() % 16);
        std::string text = rng() % 2 ? "-" : "";
        std::string body;
        for (int d = 0; d < digits; ++d) body += static_cast<char>('0' + rng() % 10);
        // JSON allows no leading zero before another digit, so only a one-digit body may start
        // with 0.
        if (body.size() > 1 && body[0] == '0') body[0] = '1';
        // The point falls after at least one digit: 12345 with point 2 gives 12.345. With point 5
        // it gives 12345.0, since without a fraction the value would be read as an integer and
        // fail the type check below.
        const std::size_t point = 1 + rng() % body.size();
        text += body.substr(0, point) + (point < body.size() ? "." + body.substr(point) : ".0");
        double expected = 0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        const auto value = parser.parse(text);
        ASSERT_TRUE(value && value->is_number_float()) << text;
        ASSERT_EQ(value->get<double>(), expected) << text;
        // -0.0 equals 0.0, so only the sign bit shows a lost minus.
        ASSERT_EQ(std::signbit(value->get<double>()), std::signbit(expected)) << text;
    }
}
