/*
 * Turns the text of a record's time into calendar fields and back, and does date arithmetic by way
 * of a count of days. Reading tries the fixed 19-character form first and falls back to a
 * field-by-field scan, and both results pass the same range check. Arithmetic goes from fields to
 * seconds and back through a pair of inverse day-number functions, while the current time and real
 * instants go through std::tm and the C library's local time rules.
 */
#include "history/record_time.h"

#include <cstdio>

#include "base/integer.h"
#include "base/local_time.h"

namespace tuner {
namespace {

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Needs m in 1..12, since it indexes the table with m - 1.
int days_in_month(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // Years run from March here, so a leap day is the last day of its year: 2024-02-29 belongs to
    // year 2023.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: -1 gives
    // era -1 and year 399 within it.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: March 1 gives 0, January 1 gives (153 * 10 + 2) / 5 = 306.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years hold 146097 days, and 719468 is the day number of 1970-01-01 counted from
    // 0000-03-01.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of days_from_civil, with the same March-based years and 400-year eras.
void civil_from_days(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing: day 1460, the first leap day of an era, gives 1459
    // / 365 = 3 and so stays in year 3.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February go back to the calendar year that follows their March-based one.
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads `min_digits`..`max_digits` ASCII digits at pos; false when there are fewer
// or more.
bool read_number(std::string_view s, std::size_t& pos, std::size_t min_digits, std::size_t max_digits,
                 int& out) {
    std::size_t n = 0;
    out = 0;
    while (pos < s.size() && is_digit(s[pos])) {
        // The limit also keeps `out` from overflowing, however long the run of digits.
        if (++n > max_digits) return false;
        out = out * 10 + (s[pos++] - '0');
    }
    return n >= min_digits;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

// A non-empty run of white space up to the next ASCII digit. Digits are never white
// space, so the run ends there, and trim_unicode_space decides what the run is.
bool skip_space_run(std::string_view s, std::size_t& pos) {
    std::size_t end = pos;
    while (end < s.size() && !is_digit(s[end])) ++end;
    // The run may hold multi-byte white space, so it is judged whole; a "T" between date and time
    // survives the trim and is refused.
    if (end == pos || !trim_unicode_space(s.substr(pos, end - pos)).empty()) return false;
    pos = end;
    return true;
}

// The form every record this program writes has: all fields two digits wide (the
// year four) and one blank. The trim reads 86,400 of them per append.
bool read_canonical(std::string_view s, LocalDateTime& t) {
    // The length is tested first, which makes every fixed index below valid.
    if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':')
        return false;
    static constexpr int kDigitAt[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    for (int i : kDigitAt)
        if (!is_digit(s[i])) return false;
    const auto two = [&](int i) { return (s[i] - '0') * 10 + (s[i + 1] - '0'); };
    // Only the shape is checked here; a month of 13 gets through and is left to parse_record_time.
    t = LocalDateTime{two(0) * 100 + two(2), two(5), two(8), two(11), two(14), two(17)};
    return true;
}

}  // namespace

std::int64_t LocalDateTime::wall_seconds() const {
    const std::int64_t days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

LocalDateTime LocalDateTime::from_wall_seconds(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Keeps the time of day in 0..86399 before the epoch: -1 becomes day -1 with 86399 left,
    // 1969-12-31 23:59:59.
    if (rest < 0) rest += 86400, --days;
    LocalDateTime t;
    civil_from_days(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest % 3600 / 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

std::tm LocalDateTime::to_tm() const {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return tm;
}

LocalDateTime LocalDateTime::from_tm(const std::tm& tm) {
    return LocalDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::time_t LocalDateTime::to_time_t() const {
    // mktime normalises the struct it is given, so it works on a local copy.
    std::tm tm = to_tm();
    return std::mktime(&tm);
}

LocalDateTime LocalDateTime::from_time_t(std::time_t t) { return from_tm(local_tm(t)); }

std::int64_t seconds_between(const LocalDateTime& from, const LocalDateTime& to) {
    return to.wall_seconds() - from.wall_seconds();
}

LocalDateTime local_now() { return LocalDateTime::from_time_t(std::time(nullptr)); }

std::string format_record_time(const LocalDateTime& t) {
    char buf[64];
    // Zero padding gives 19 characters for fields in range, the form read_canonical accepts.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buf;
}

std::optional<LocalDateTime> parse_record_time(std::string_view s) {
    LocalDateTime t;
    std::size_t pos = 0;
    // read_canonical leaves `t` and `pos` untouched when it refuses, so the scan starts afresh.
    const bool matched =
        read_canonical(s, t) ||
        (read_number(s, pos, 4, 4, t.year) && expect(s, pos, '-') && read_number(s, pos, 1, 2, t.month) &&
         expect(s, pos, '-') && read_number(s, pos, 1, 2, t.day) && skip_space_run(s, pos) &&
         read_number(s, pos, 1, 2, t.hour) && expect(s, pos, ':') && read_number(s, pos, 1, 2, t.minute) &&
         expect(s, pos, ':') && read_number(s, pos, 1, 2, t.second) && pos == s.size());
    // The month is checked before days_in_month uses it. Digits alone cannot give a negative
    // number, so the clock fields need only upper bounds.
    if (!matched || t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > days_in_month(t.year, t.month) || t.hour > 23 || t.minute > 59 || t.second > 59)
        return std::nullopt;
    return t;
}

std::optional<LocalDateTime> _parse_time(const Map& value) {
    if (!value.is_string()) return std::nullopt;
    return parse_record_time(value.get_ref<const std::string&>());
}

}  // namespace tuner
