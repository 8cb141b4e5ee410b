/*
 * Checks that text in the record form becomes a LocalDateTime and back, and that this type's
 * wall-clock sums, order and C library conversions hold. One table drives the parser twice per
 * row, on the bare text and on a Map holding it, so both ways in must accept and refuse the same
 * texts.
 */
#include <gtest/gtest.h>

#include "history/record_time.h"

using tuner::LocalDateTime;
using tuner::Map;
using tuner::parse_record_time;

struct TimeCase {
    const char* text;
    // std::nullopt marks a text that must be refused, so both kinds of row share one table.
    std::optional<LocalDateTime> expected;
};

class ParseTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ParseTime, AcceptsExactlyTheRecordForm) {
    const auto& c = GetParam();
    // The quotes in the message matter because some rows differ only in a leading or trailing
    // blank.
    EXPECT_EQ(parse_record_time(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(tuner::_parse_time(Map(c.text)), c.expected) << '"' << c.text << '"';
}

const LocalDateTime kMay1{2024, 5, 1, 13, 45, 7};
// Hour, minute and second are single digits, so padded and bare texts can be expected to give this
// same value.
const LocalDateTime kMay1Early{2024, 5, 1, 8, 5, 7};

// The year takes exactly four digits, the other fields one or two, and any run of blanks may part
// date from time but not surround them. 1900 has no 29 February because it divides by 100 but not
// by 400; 2000 has one. The literals with byte escapes are split because a hex escape swallows
// following hex digits: \x80 would run on into 13.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseTime,
    ::testing::Values(
        TimeCase{"2024-05-01 13:45:07", kMay1}, TimeCase{"2024-5-1 8:5:7", kMay1Early},
        TimeCase{"2024-05-01 08:05:07", kMay1Early}, TimeCase{"2024-05-01\t13:45:07", kMay1},
        TimeCase{"2024-05-01  \t 13:45:07", kMay1},
        TimeCase{"2024-05-01\xE3\x80\x80"
                 "13:45:07",
                 kMay1},  // ideographic space
        TimeCase{"2024-02-29 00:00:00", LocalDateTime{2024, 2, 29, 0, 0, 0}},
        TimeCase{"2000-02-29 23:59:59", LocalDateTime{2000, 2, 29, 23, 59, 59}},
        TimeCase{"0001-01-01 00:00:00", LocalDateTime{1, 1, 1, 0, 0, 0}},
        TimeCase{"2024-05-01 13:45:07 ", std::nullopt}, TimeCase{" 2024-05-01 13:45:07", std::nullopt},
        TimeCase{"2024-05-01T13:45:07", std::nullopt}, TimeCase{"2024-05-0113:45:07", std::nullopt},
        TimeCase{"2024-05-01 13:45:60", std::nullopt}, TimeCase{"2024-05-01 13:60:07", std::nullopt},
        TimeCase{"2024-05-01 24:00:00", std::nullopt}, TimeCase{"2024-02-30 00:00:00", std::nullopt},
        TimeCase{"2023-02-29 00:00:00", std::nullopt}, TimeCase{"1900-02-29 00:00:00", std::nullopt},
        TimeCase{"2024-13-01 00:00:00", std::nullopt}, TimeCase{"2024-00-01 00:00:00", std::nullopt},
        TimeCase{"2024-05-00 00:00:00", std::nullopt}, TimeCase{"0000-01-01 00:00:00", std::nullopt},
        TimeCase{"24-05-01 13:45:07", std::nullopt}, TimeCase{"20240-05-01 13:45:07", std::nullopt},
        TimeCase{"2024-005-01 13:45:07", std::nullopt}, TimeCase{"2024-05-01 13:45:007", std::nullopt},
        TimeCase{"2024-05-01 13:45", std::nullopt}, TimeCase{"2024/05/01 13:45:07", std::nullopt},
        TimeCase{"2024-05-01 13:45:07.5", std::nullopt}, TimeCase{"+2024-05-01 13:45:07", std::nullopt},
        TimeCase{"2024-05-01 -1:45:07", std::nullopt}, TimeCase{"", std::nullopt},
        TimeCase{"\xEF\xBC\x92"
                 "024-05-01 13:45:07",
                 std::nullopt}));  // full-width digit

TEST(ParseTime, OnlyTextsAreTimes) {
    // The array and the object hold a text that parses by itself, so a Map must not be searched
    // for one.
    for (const Map& v : {Map(20240501), Map(nullptr), Map::array({"2024-05-01 13:45:07"}),
                         Map::object({{"time", "2024-05-01 13:45:07"}}), Map(true)})
        EXPECT_FALSE(tuner::_parse_time(v)) << v.dump();
}

TEST(LocalDateTime, WallClockArithmeticAcrossMonthYearAndLeapDay) {
    const LocalDateTime leap_next{2024, 3, 1, 0, 30, 0};
    EXPECT_EQ(leap_next.plus_seconds(-24 * 3600), (LocalDateTime{2024, 2, 29, 0, 30, 0}));
    EXPECT_EQ((LocalDateTime{2023, 3, 1, 0, 30, 0}).plus_seconds(-24 * 3600),
              (LocalDateTime{2023, 2, 28, 0, 30, 0}));
    EXPECT_EQ((LocalDateTime{2025, 1, 1, 0, 0, 5}).plus_seconds(-10),
              (LocalDateTime{2024, 12, 31, 23, 59, 55}));
    // Twelve hours to midnight, 24 for the leap day and 30 minutes make 36 h + 1800 s; swapping
    // the arguments flips the sign.
    EXPECT_EQ(tuner::seconds_between(LocalDateTime{2024, 2, 28, 12, 0, 0}, leap_next), 36 * 3600 + 1800);
    EXPECT_EQ(tuner::seconds_between(leap_next, LocalDateTime{2024, 2, 28, 12, 0, 0}), -(36 * 3600 + 1800));
    EXPECT_EQ((LocalDateTime{1970, 1, 1, 0, 0, 0}).wall_seconds(), 0);
    // Negative counts must borrow from the day before, not round towards zero.
    EXPECT_EQ(LocalDateTime::from_wall_seconds(-1), (LocalDateTime{1969, 12, 31, 23, 59, 59}));
}

TEST(LocalDateTime, OrdersByDateThenTime) {
    // The earlier date has the later time, so comparing times first would fail.
    const LocalDateTime a{2024, 5, 1, 23, 59, 59}, b{2024, 5, 2, 0, 0, 0};
    EXPECT_LT(a, b);
    EXPECT_LE(a, a);
    EXPECT_GT(b, a);
    EXPECT_NE(a, b);
}

TEST(LocalDateTime, ConvertsToAndFromTheCLibrary) {
    const LocalDateTime t{2024, 5, 1, 13, 45, 7};
    EXPECT_EQ(LocalDateTime::from_tm(t.to_tm()), t);
    EXPECT_EQ(LocalDateTime::from_time_t(t.to_time_t()), t);
}

TEST(RecordTimeForm, PadsEveryFieldAndReadsBack) {
    EXPECT_EQ(tuner::format_record_time(kMay1Early), "2024-05-01 08:05:07");
    // The parser refuses years under four digits, so year 1 needs its zeros.
    EXPECT_EQ(tuner::format_record_time(LocalDateTime{1, 1, 1, 0, 0, 0}), "0001-01-01 00:00:00");
    EXPECT_EQ(parse_record_time(tuner::format_record_time(kMay1)), kMay1);
}
