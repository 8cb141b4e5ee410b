/*
 * Checks how text becomes a whole number of unlimited size and how that number is narrowed to 64
 * bits or to a caller's range. A table of texts runs through one parameterised test, which
 * compares decimal forms so that values too big for a built-in type can be listed too. The other
 * tests pin the edges, where narrowing has to give an empty optional instead of a wrapped number.
 */
#include <gtest/gtest.h>

#include "base/integer.h"

using tuner::Integer;
using tuner::parse_integer;

struct IntegerCase {
    const char* text;
    const char* expected;  // decimal form, or nullptr when the text is not an integer
};

class TextToInteger : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(TextToInteger, FollowsTheRule) {
    const auto& c = GetParam();
    auto parsed = parse_integer(c.text);
    if (c.expected == nullptr) {
        EXPECT_FALSE(parsed.has_value()) << c.text;
    } else {
        // ASSERT rather than EXPECT, because the next line dereferences the optional and an empty
        // one must end the test here.
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->to_string(), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextToInteger,
    ::testing::Values(IntegerCase{"12", "12"}, IntegerCase{"  12 ", "12"}, IntegerCase{"+5", "5"},
                      IntegerCase{"-3", "-3"}, IntegerCase{"007", "7"}, IntegerCase{"-0", "0"},
                      IntegerCase{"\xEF\xBC\x91\xEF\xBC\x92", "12"},  // full-width 12
                      IntegerCase{"\xE3\x80\x80"
                                  "42\xE3\x80\x80",
                                  "42"},  // full-width spaces around
                      IntegerCase{"\t42\n", "42"}, IntegerCase{"", nullptr}, IntegerCase{"   ", nullptr},
                      IntegerCase{"1.5", nullptr}, IntegerCase{"12.0", nullptr}, IntegerCase{"1 2", nullptr},
                      IntegerCase{"0x10", nullptr}, IntegerCase{"+", nullptr}, IntegerCase{"--1", nullptr},
                      IntegerCase{"abc", nullptr}, IntegerCase{"1e3", nullptr},
                      IntegerCase{"99999999999999999999999", "99999999999999999999999"}));

TEST(Integer, ValuesBeyondSixtyFourBitsNeverWrap) {
    auto huge = parse_integer("18446744073709551617");  // 2^64 + 1 would wrap to 1
    ASSERT_TRUE(huge);
    EXPECT_FALSE(huge->to_int64().has_value());
    // Wrapped to 64 bits the value would be 1, which lies inside 0..65535, so the range has to be
    // checked on the full value.
    EXPECT_FALSE(huge->in_range(0, 65535).has_value());
    EXPECT_NE(*huge, Integer(1));

    EXPECT_EQ(parse_integer("9223372036854775807")->to_int64(), INT64_MAX);
    // The magnitude 2^63 does not fit a positive int64, so reading the digits into one and
    // negating afterwards would fail here.
    EXPECT_EQ(parse_integer("-9223372036854775808")->to_int64(), INT64_MIN);
    EXPECT_FALSE(parse_integer("9223372036854775808")->to_int64().has_value());
    EXPECT_EQ(Integer(INT64_MIN).to_string(), "-9223372036854775808");
}

TEST(Integer, RangeCheck) {
    // The upper bound belongs to the range: 65535 passes, 65536 does not.
    EXPECT_EQ(Integer(65535).in_range(0, 65535), 65535);
    EXPECT_FALSE(Integer(65536).in_range(0, 65535));
    EXPECT_FALSE(Integer(-1).in_range(0, 65535));
    EXPECT_EQ(*parse_integer(" 0042 "), Integer(42));
}
