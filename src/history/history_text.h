#pragma once

#include <cstddef>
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

// Whether a line, with the white space around it removed, can hold a record at all:
// valid UTF-8 and at most MAX_RECORD_LINE_BYTES long. Any other line is treated
// like a line that is not JSON: the reader skips it.
bool may_hold_record(std::string_view body);

// The 24-hour trim of a history file's text. Drops blank lines and every object
// line whose "time" text parses to a time before `cutoff`; keeps all other lines,
// each with the white space around it removed and followed by LINE_END. Gives the
// new content as pieces to be written one after the other (views into `text` and
// LINE_END), or none when the text stays as it is: nothing to drop, or the text is
// not valid UTF-8.
std::optional<std::vector<std::string_view>> trim_history_text(std::string_view text,
                                                               const LocalDateTime& cutoff);

}  // namespace tuner
