#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/map.h"
#include "history/record_time.h"

namespace tuner {

// The longest line, once the white space around it is removed, that can hold a
// record. Records are about 150 bytes; a longer line is damaged or foreign, and
// reading it would cost its size many times over in memory and time.
inline constexpr std::size_t MAX_RECORD_LINE_BYTES = 4096;

// How long the oldest record may outlive the 24-hour cutoff before the trim
// rewrites the file for it. Without it a full file is rewritten on every append,
// as one record ages out each second (about 1 TB a day at 12 MB). With 10 minutes
// a full file is rewritten once per 600 appends, about 1.8 GB a day, and holds at
// most 10 minutes (under 1 %) more than 24 hours.
inline constexpr std::int64_t TRIM_SLACK_SECONDS = 600;

// Whether a line, with the white space around it removed, can be a record object at
// all: it starts with "{" and is at most MAX_RECORD_LINE_BYTES long. Spares the
// parser every line that cannot be one; the parser itself refuses a line that is not
// valid UTF-8.
bool may_be_record_object(std::string_view body);

// What the trim's decision about a text depends on. One pass over the text finds
// it; appending a line changes it only by that line's facts (merge), so it can be
// kept between appends instead of reading the whole file each time.
struct TrimFacts {
    bool has_blank = false;  // a line that is empty once its white space is removed
    // The earliest time of a line the trim judges by its time (record_line_time).
    std::optional<LocalDateTime> oldest;

    void merge(const TrimFacts& other);
};

// The time by which the trim judges one line (white space around it removed): the
// top-level "time" text, read by parse_record_time, of a line that is at most
// MAX_RECORD_LINE_BYTES long and one JSON object in valid UTF-8. None for every
// other line, which the trim keeps.
std::optional<LocalDateTime> record_line_time(std::string_view body);

// The facts of every line of `text`.
TrimFacts trim_facts(std::string_view text);

// True when a text with these facts is to be rewritten at `cutoff` (now minus 24
// hours): it has a blank line, or its oldest record lies TRIM_SLACK_SECONDS or more
// before `cutoff`.
bool rewrite_due(const TrimFacts& facts, const LocalDateTime& cutoff);

struct TrimResult {
    // The new content as pieces to be written one after the other (views into the
    // text and LINE_END), or none when no rewrite is due.
    std::optional<std::vector<std::string_view>> pieces;
    // The facts of the content after the rewrite, or of the text when none is due.
    TrimFacts facts;
};

// The 24-hour trim of a history file's text. When a rewrite is due it drops blank
// lines and every line whose record_line_time lies before `cutoff`, and keeps all
// other lines, each with the white space around it removed and followed by
// LINE_END.
TrimResult trim_history_text(std::string_view text, const LocalDateTime& cutoff);

}  // namespace tuner
