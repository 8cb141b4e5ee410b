#pragma once

#include <cstddef>
#include <string_view>

#include "base/map.h"
#include "base/result.h"

namespace tuner {

// Offset of the first byte that does not belong to a well-formed UTF-8 sequence
// (overlong forms, surrogates and code points above U+10FFFF are ill-formed), or
// std::string_view::npos when the whole text is valid.
std::size_t invalid_utf8_offset(std::string_view text);

// Parses one JSON document that came from outside the program. Never throws; the
// error is an English description for the end of an operator's message: invalid
// UTF-8 with the byte and its offset, a NUL byte with its offset (nlohmann's reader
// would end the text there), the JSON reader's own message, or a nesting
// deeper than `max_depth` arrays and objects (the outermost counts as one). The
// depth is checked before anything is built, so a hostile document never becomes a
// deep value whose copy or destruction could exhaust the stack. Numbers beyond the range of a
// double are refused as errors; integers beyond 64 bits read as doubles.
Result<Map> read_json(std::string_view text, std::size_t max_depth);

}  // namespace tuner
