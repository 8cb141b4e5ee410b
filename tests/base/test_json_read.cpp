/*
 * Checks what a text must satisfy before it counts as JSON: valid UTF-8, nesting within a given
 * limit, no NUL bytes and correct syntax. The UTF-8 check answers with the offset of the first bad
 * byte, and the reader answers with either a value or an error text. The error texts are compared
 * word for word in places, so rewording a message means changing these tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/json_read.h"

using tuner::invalid_utf8_offset;
using tuner::read_json;

struct Utf8Case {
    const char* name;
    std::string text;
    std::size_t bad;  // offset of the first bad byte, npos when valid
};

class Utf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, FindsTheFirstBadByte) { EXPECT_EQ(invalid_utf8_offset(GetParam().text), GetParam().bad); }

constexpr auto VALID = std::string::npos;

// A broken sequence is reported at its lead byte, not where it breaks off: "ok" followed by two of
// three bytes gives 2, not 4.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8,
    ::testing::Values(Utf8Case{"ascii", "{\"a\": 1}", VALID}, Utf8Case{"chinese", "远程 AI", VALID},
                      Utf8Case{"four_bytes", "\xF0\x9F\x94\xA5", VALID},
                      Utf8Case{"max", "\xF4\x8F\xBF\xBF", VALID}, Utf8Case{"lone_continuation", "ab\x80", 2},
                      Utf8Case{"overlong_two", "\xC0\xAF", 0}, Utf8Case{"overlong_three", "x\xE0\x80\xAF", 1},
                      Utf8Case{"surrogate", "\xED\xA0\x80", 0}, Utf8Case{"beyond_max", "\xF4\x90\x80\x80", 0},
                      Utf8Case{"truncated", "ok\xE8\xBF", 2}, Utf8Case{"bad_lead", "\xFF", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadJson, BoundsTheNestingBeforeParsing) {
    // The limit itself is allowed: three arrays pass a limit of 3, a fourth is refused.
    EXPECT_TRUE(read_json("[[[1]]]", 3));
    const auto deep = read_json("[[[[1]]]]", 3);
    ASSERT_FALSE(deep);
    EXPECT_EQ(*deep.error, "JSON nested deeper than 3 levels");
    // Brackets inside texts, escaped quotes included, are not nesting.
    EXPECT_TRUE(read_json(R"({"a": "[[[[\"{{{{"})", 1));
    // A parser that recursed once per bracket could run out of stack on this input.
    EXPECT_FALSE(read_json(std::string(1000000, '['), 64));
}

TEST(ReadJson, ReportsTheReadersErrorsWithoutThrowing) {
    for (const char* text : {"", "{", "1E400", "[1,]", "{\"a\": 1} x", "\"\\ud800\""}) {
        const auto r = read_json(text, 8);
        EXPECT_FALSE(r) << text;
        EXPECT_FALSE(r.error->empty());
    }
    // Seven bytes precede 0xC3, which needs a continuation byte after it; 0x28 is none.
    const auto bad = read_json("{\"a\": \"\xC3\x28\"}", 8);
    ASSERT_FALSE(bad);
    EXPECT_EQ(*bad.error, "invalid UTF-8: byte 0xC3 at offset 7");
    // The reader underneath ends its input at a NUL byte; what follows must not vanish.
    using namespace std::string_literals;
    // The s suffix keeps the NUL bytes; a plain literal turned into a string would end at the
    // first one.
    for (const std::string& text : {"{}\0garbage"s, "-92233720\0 36"s, "[1]\0"s, "\0"s, "\"a\0\""s}) {
        const auto r = read_json(text, 8);
        EXPECT_FALSE(r) << r.value->dump();
    }
    const auto nul = read_json("{}\0x"s, 8);
    ASSERT_FALSE(nul);
    EXPECT_EQ(*nul.error, "invalid JSON: a NUL byte at offset 2");
    // Thirty digits exceed 64 bits, so the number arrives as a double and loses its last digits.
    const auto big = read_json("123456789012345678901234567890", 8);
    ASSERT_TRUE(big);
    EXPECT_TRUE(big.value->is_number_float());
}
