#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/map.h"
#include "history/record_fields.h"

namespace tuner {

// How deeply containers may nest in a value kept from the history file. Copying and
// writing a Map recurse once per level, and records travel by copy (queued signals,
// dialogs); a record is two levels deep, so this leaves room for any sane line.
inline constexpr std::size_t MAX_RECORD_DEPTH = 64;

// What a JsonLineParser keeps between lines, so that it is allocated once per file.
struct JsonLineBuffers {
    struct Member {
        std::string_view name;
        Map value;
    };
    struct Open {
        std::size_t first;  // its first entry in `members` or `items`
        bool object;
        std::string_view name;  // the member it is the value of, inside an object
    };
    std::vector<char> stack;  // '{' or '[' of each open container
    std::string scratch, time;
    std::vector<Member> members;  // of the objects being read
    std::vector<Map> items;       // of the arrays being read
    std::vector<Open> open;
    std::deque<std::string> names;  // escaped member names; a deque never moves them
    std::vector<char> repeated;
    std::vector<std::size_t> order;
};

// Reads single lines as strict JSON (RFC 8259), accepting and refusing exactly what
// a validating DOM parser such as nlohmann's does: white space only of space, tab,
// CR and LF; texts in valid UTF-8 without raw control characters, escapes only of
// the JSON set and surrogates only in pairs; numbers in the JSON grammar, a number
// that does not fit a double (1e400) refused; integers kept as unsigned or signed
// 64-bit where they fit, as doubles otherwise; of duplicate members the last value
// counts, at the place of the first. A byte-order mark is not white space.
//
// It never recurses, so no line can exhaust the stack, and it runs at a few hundred
// MB/s where a DOM parser manages tens. One parser is reused across the lines of a
// file so that its buffers are allocated once; it is not shared between threads.
class JsonLineParser {
  public:
    // The value the line holds, or none when the line is not exactly one JSON value
    // or nests containers deeper than `max_depth`.
    std::optional<Map> parse(std::string_view line, std::size_t max_depth = MAX_RECORD_DEPTH);

    // For a line that is one JSON object (nested to any depth): its top-level
    // "time" member when that holds a text, without building the value. None for
    // any other line. The view points into the line or into this parser, valid
    // until the next call.
    std::optional<std::string_view> object_time(std::string_view line);

    // For a line that `parse` would give as an object: the members the preview reads,
    // without building the value. None for any other line, exactly where `parse`
    // gives none or no object.
    std::optional<RecordFields> record_fields(std::string_view line,
                                              std::size_t max_depth = MAX_RECORD_DEPTH);

  private:
    JsonLineBuffers b_;
};

}  // namespace tuner
