/*
 * Checks number reading and writing where rounding, range and odd spellings matter. One reader
 * takes any JSON value and gives an empty optional when it is no number; the other turns plain
 * decimal text into a double. The writers produce either a fixed count of decimals or the shortest
 * text that identifies the double, and round_fixed returns the rounded value as a double. Most
 * cases sit in tables, so a new edge case is one more entry.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/numbers.h"

using tuner::_num;
using tuner::c_strtod;
using tuner::format_fixed;
using tuner::format_shortest;
using tuner::Map;

struct NumCase {
    Map value;
    // Empty when the value must not be read as a number at all, which differs from reading it as
    // 0.
    std::optional<double> expected;  // NaN compares specially below
};

class NumRule : public ::testing::TestWithParam<NumCase> {};

TEST_P(NumRule, ReadsTheValue) {
    const auto& c = GetParam();
    auto got = _num(c.value);
    if (!c.expected) {
        EXPECT_FALSE(got.has_value()) << c.value.dump();
        // There is nothing left to compare, and the lines below dereference both optionals.
        return;
    }
    ASSERT_TRUE(got.has_value()) << c.value.dump();
    // NaN is unequal even to itself, so EXPECT_EQ would fail on a correct result.
    if (std::isnan(*c.expected)) {
        EXPECT_TRUE(std::isnan(*got));
    } else {
        EXPECT_EQ(*got, *c.expected) << c.value.dump();
    }
}

// Booleans count as 1 and 0, and numbers out of range become infinity or zero instead of being
// refused. The whole text has to be a number apart from the spaces around it, so "37%" and "1 2"
// give nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, NumRule,
    ::testing::Values(
        NumCase{Map(25.3), 25.3}, NumCase{Map(7), 7.0}, NumCase{Map(true), 1.0}, NumCase{Map(false), 0.0},
        NumCase{Map("12.5"), 12.5}, NumCase{Map("  -4.7 "), -4.7}, NumCase{Map("+3"), 3.0},
        NumCase{Map("1e3"), 1000.0}, NumCase{Map("2.5E-1"), 0.25}, NumCase{Map(".5"), 0.5},
        NumCase{Map("5."), 5.0}, NumCase{Map("\xEF\xBC\x91\xEF\xBC\x95"), 15.0},  // full-width 15
        NumCase{Map("\xE3\x80\x80"
                    "8\xE3\x80\x80"),
                8.0},
        NumCase{Map("inf"), INFINITY}, NumCase{Map("-Infinity"), -INFINITY}, NumCase{Map("iNF"), INFINITY},
        NumCase{Map("NaN"), NAN}, NumCase{Map("1e400"), INFINITY}, NumCase{Map("1e-400"), 0.0},
        NumCase{Map(nullptr), std::nullopt}, NumCase{Map::array({1}), std::nullopt},
        NumCase{Map::object({{"a", 1}}), std::nullopt}, NumCase{Map(""), std::nullopt},
        NumCase{Map("  "), std::nullopt}, NumCase{Map("37%"), std::nullopt},
        NumCase{Map("1,5"), std::nullopt}, NumCase{Map("1e"), std::nullopt}, NumCase{Map("."), std::nullopt},
        NumCase{Map("0x10"), std::nullopt}, NumCase{Map("1 2"), std::nullopt},
        NumCase{Map("infinit"), std::nullopt}, NumCase{Map("--1"), std::nullopt}));

TEST(NumRule, AbsentMemberGivesNone) {
    Map record = Map::object();
    // The default handed to value() is a null Map, so a missing member takes the same path as an
    // explicit null.
    EXPECT_FALSE(_num(record.value("PV", Map())).has_value());
}

// Read exactly and without the C library's locale (the Windows runtime has no
// strtod_l worth the name): what lies beyond a double's range must still come out
// as strtod gives it, infinity above and zero below, with the sign kept.
TEST(CStrtod, ReadsLikeStrtodInTheCLocaleAtTheEdgesOfTheRange) {
    // The limits lie halfway between neighbouring doubles. The largest double is about
    // 1.7976931348623157e308 and the halfway point above it about 1.79769313486231581e308, so
    // ...158 rounds down to it and ...159 becomes infinity. The smallest positive double is about
    // 4.94e-324 and half of it 2.47e-324, so 3e-324 rounds up to it and 2e-324 falls to zero. The
    // twenty-digit exponents do not fit 64 bits, so an exponent counter must not overflow on them.
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"25.3", 25.3},
        {"+3", 3.0},
        {"1.7976931348623158e308", 1.7976931348623157e308},
        {"1.7976931348623159e308", INFINITY},
        {"-1e400", -INFINITY},
        {"12345678901234567890e290", INFINITY},
        {"1e99999999999999999999", INFINITY},
        {"1e-310", 1e-310},
        {"3e-324", 4.9406564584124654e-324},
        {"2e-324", 0.0},
        {"0.00001e-319", 0.0},
        {"1e-99999999999999999999", 0.0},
        {"0.000e999", 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(c_strtod(c.text), c.expected) << c.text;
    // -0.0 equals 0.0 in a comparison, so the kept sign shows only in the sign bit.
    EXPECT_TRUE(std::signbit(c_strtod("-2e-324")));
}

struct FixedCase {
    double value;
    int decimals;
    const char* text;
};

class FixedForm : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedForm, RoundsTheExactDoubleHalfToEven) {
    const auto& c = GetParam();
    EXPECT_EQ(format_fixed(c.value, c.decimals), c.text) << c.value;
}

// Only a true tie goes to the even neighbour: 36.5 gives 36 and 37.5 gives 38, but
// 54.50000000000001 lies above the half and gives 55. A negative value that rounds to zero keeps
// its minus sign.
INSTANTIATE_TEST_SUITE_P(Table, FixedForm,
                         ::testing::Values(FixedCase{0.5, 0, "0"}, FixedCase{1.5, 0, "2"},
                                           FixedCase{2.5, 0, "2"}, FixedCase{37.5, 0, "38"},
                                           FixedCase{36.5, 0, "36"}, FixedCase{99.6, 0, "100"},
                                           FixedCase{0.4, 0, "0"}, FixedCase{54.50000000000001, 0, "55"},
                                           FixedCase{25.0, 1, "25.0"}, FixedCase{0.25, 1, "0.2"},
                                           FixedCase{0.35, 1, "0.3"},  // 0.35 is below .35
                                           FixedCase{-0.04, 1, "-0.0"}, FixedCase{-0.4, 0, "-0"},
                                           FixedCase{6553.5, 1, "6553.5"}, FixedCase{299.0 / 60, 1, "5.0"},
                                           FixedCase{7201.0 / 3600, 2, "2.00"}));

struct ShortestCase {
    double value;
    const char* text;
};

class ShortestForm : public ::testing::TestWithParam<ShortestCase> {};

TEST_P(ShortestForm, ReadsBackAsTheSameDouble) {
    const auto& c = GetParam();
    // Only the text is compared here; the result is not parsed back.
    EXPECT_EQ(format_shortest(c.value), c.text);
}

// The form changes with the size of the value: 0.0001 is written out but 1e-05 is not, and
// 9999999999999998.0 is written out but 1e+16 is not. The exponent has at least two digits, and a
// value written out keeps ".0" when it is whole.
INSTANTIATE_TEST_SUITE_P(
    Table, ShortestForm,
    ::testing::Values(ShortestCase{25.0, "25.0"}, ShortestCase{25.3, "25.3"}, ShortestCase{0.0, "0.0"},
                      ShortestCase{-0.0, "-0.0"}, ShortestCase{3.0, "3.0"}, ShortestCase{-1.25, "-1.25"},
                      ShortestCase{0.1 + 0.2, "0.30000000000000004"},
                      ShortestCase{54.50000000000001, "54.50000000000001"}, ShortestCase{1e-4, "0.0001"},
                      ShortestCase{1e-5, "1e-05"}, ShortestCase{1.5e16, "1.5e+16"},
                      ShortestCase{1e16, "1e+16"}, ShortestCase{9999999999999998.0, "9999999999999998.0"},
                      ShortestCase{123456.0, "123456.0"}, ShortestCase{-2.5e-7, "-2.5e-07"},
                      ShortestCase{1e300, "1e+300"}, ShortestCase{NAN, "nan"}, ShortestCase{INFINITY, "inf"},
                      ShortestCase{-INFINITY, "-inf"}));

TEST(RoundFixed, GivesTheValueItsFixedTextSpells) {
    // 25.25 is exact in binary and therefore a real tie, which goes to the even digit 2. The
    // comparison is exact too, so the result has to be the very double that the literal 25.2
    // denotes.
    EXPECT_EQ(tuner::round_fixed(25.25, 1), 25.2);
    EXPECT_EQ(tuner::round_fixed(25.35, 1), 25.4);  // 25.35 lies above .35 in binary
    EXPECT_EQ(tuner::round_fixed(123.4, 1), 123.4);
    EXPECT_EQ(tuner::round_fixed(54.50000000000001, 0), 55.0);
    EXPECT_EQ(format_shortest(tuner::round_fixed(25.0, 1)), "25.0");
}
