#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/map.h"

namespace tuner {

// A local wall-clock date and time in whole seconds, without time zone: what a
// record's `time` text spells. Fields hold a real date (year 1..9999), hour 0..23,
// minute and second 0..59.
struct LocalDateTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;

    // Seconds since 1970-01-01 00:00:00 on a scale that counts every day as
    // 86,400 s: wall-clock arithmetic, so "24 hours earlier" is the same clock time
    // one day earlier, whatever a daylight-saving change did in between.
    std::int64_t wall_seconds() const;
    static LocalDateTime from_wall_seconds(std::int64_t seconds);
    LocalDateTime plus_seconds(std::int64_t seconds) const {
        return from_wall_seconds(wall_seconds() + seconds);
    }

    // std::tm with tm_isdst = -1, so that mktime works out daylight saving itself.
    std::tm to_tm() const;
    static LocalDateTime from_tm(const std::tm& tm);
    // The instant this local time names (mktime), and the local time of an instant.
    std::time_t to_time_t() const;
    static LocalDateTime from_time_t(std::time_t t);

    friend bool operator==(const LocalDateTime& a, const LocalDateTime& b) { return a.tie() == b.tie(); }
    friend bool operator!=(const LocalDateTime& a, const LocalDateTime& b) { return a.tie() != b.tie(); }
    friend bool operator<(const LocalDateTime& a, const LocalDateTime& b) { return a.tie() < b.tie(); }
    friend bool operator>(const LocalDateTime& a, const LocalDateTime& b) { return b < a; }
    friend bool operator<=(const LocalDateTime& a, const LocalDateTime& b) { return !(b < a); }
    friend bool operator>=(const LocalDateTime& a, const LocalDateTime& b) { return !(a < b); }

  private:
    std::tuple<int, int, int, int, int, int> tie() const { return {year, month, day, hour, minute, second}; }
};

// `to` minus `from` in wall-clock seconds (negative when `to` is earlier).
std::int64_t seconds_between(const LocalDateTime& from, const LocalDateTime& to);

// The current local time, to the second.
LocalDateTime local_now();

// The record time form "%Y-%m-%d %H:%M:%S": 2024-05-01 08:05:07.
std::string format_record_time(const LocalDateTime& t);

// Strict reading of the record time form: four ASCII digits of year, "-", month,
// "-", day, a run of white space (any Unicode white space), hour, ":", minute, ":",
// second, where month to second take one or two digits. Nothing may stand before
// or after; the date must exist, hour lie in 0..23, minute and second in 0..59.
std::optional<LocalDateTime> parse_record_time(std::string_view text);

// parse_record_time of a text value; none for any other value.
std::optional<LocalDateTime> _parse_time(const Map& value);

}  // namespace tuner
