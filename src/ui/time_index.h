#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "history/record_time.h"

namespace tuner {

// The records' times, parsed and sorted once, so that the records of a window of
// time, their number and the ends of its highlight are found by binary search
// rather than by a pass over every record. Records whose time does not parse take
// no part in any window but keep their positions.
class TimeIndex {
  public:
    // `times[i]` is the time of the record at position i (file order), or none.
    explicit TimeIndex(const std::vector<std::optional<LocalDateTime>>& times);

    // The earliest and the latest time; none when no time parses.
    std::optional<LocalDateTime> earliest() const;
    std::optional<LocalDateTime> latest() const;

    // The records whose time lies in a window, both ends included: a stretch of the
    // records in time order.
    struct Selection {
        std::size_t begin = 0, end = 0;
        std::size_t count() const { return end - begin; }
    };
    // Empty when `end` lies before `start`.
    Selection select(const LocalDateTime& start, const LocalDateTime& end) const;
    // The positions of the selected records, in file order.
    std::vector<std::size_t> positions(const Selection& selection) const;

    // The position of the first record (in file order) whose time is at or after
    // `start`, and of the last whose time is at or before `end`; none when there is
    // no such record.
    std::optional<long long> first_at_or_after(const LocalDateTime& start) const;
    std::optional<long long> last_at_or_before(const LocalDateTime& end) const;

  private:
    std::vector<std::int64_t> seconds_;    // wall seconds, ascending
    std::vector<std::size_t> positions_;   // of the record with seconds_[k]; ties in file order
    std::vector<std::size_t> suffix_min_;  // smallest of positions_[k..]
    std::vector<std::size_t> prefix_max_;  // largest of positions_[..k]
};

}  // namespace tuner
