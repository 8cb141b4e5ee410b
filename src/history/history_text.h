#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/map.h"
#include "history/record_time.h"

namespace tuner {

// The records of a history file's text, in file order: every line that, with the
// white space around it removed, is one JSON object nested at most
// MAX_RECORD_DEPTH deep. Blank lines, lines that are not JSON, JSON values that are
// not objects and deeper lines are skipped. Text that is not valid UTF-8 anywhere
// gives no records at all.
std::vector<Map> parse_history_text(std::string_view text);

// The 24-hour trim of a history file's text. Drops blank lines and every object
// line whose "time" text parses to a time before `cutoff`; keeps all other lines,
// each with the white space around it removed and followed by LINE_END. Gives the
// new content as pieces to be written one after the other (views into `text` and
// LINE_END), or none when the text stays as it is: nothing to drop, or the text is
// not valid UTF-8.
std::optional<std::vector<std::string_view>> trim_history_text(std::string_view text,
                                                               const LocalDateTime& cutoff);

}  // namespace tuner
