#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/map.h"
#include "history/record_fields.h"

namespace tuner {

// The records of a history file's text, in file order: every line that, with the
// white space around it removed, is at most MAX_RECORD_LINE_BYTES long and one JSON
// object in valid UTF-8 nested at most MAX_RECORD_DEPTH deep. Every other line
// (blank, not JSON, a JSON value that is not an object, nested deeper, too long, not
// valid UTF-8) is skipped on its own.
//
// A day of history is 86,400 records, and the preview needs only a few members of
// each. So the text is kept whole and each record is its line in it, with the
// members the preview reads decoded once (RecordFields); the record itself, a map
// with its members in the order read and its values of the JSON types read, is
// made from its line when asked for.
class HistoryDay {
  public:
    HistoryDay() = default;
    explicit HistoryDay(std::string text);

    HistoryDay(HistoryDay&&) noexcept = default;
    HistoryDay& operator=(HistoryDay&&) noexcept = default;
    HistoryDay(const HistoryDay&) = delete;
    HistoryDay& operator=(const HistoryDay&) = delete;

    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }

    // Record i as read.
    Map record(std::size_t i) const;
    // All records, or those at `positions`, in that order.
    std::vector<Map> records() const;
    std::vector<Map> records(const std::vector<std::size_t>& positions) const;

    // The text of record i, without the white space around it.
    std::string_view line(std::size_t i) const { return records_[i].line; }
    const RecordFields& fields(std::size_t i) const { return records_[i].fields; }

  private:
    struct Entry {
        std::string_view line;
        RecordFields fields;
    };
    // On the heap, so that moving the day leaves the views into it valid.
    std::unique_ptr<const std::string> text_;
    std::vector<Entry> records_;
};

}  // namespace tuner
