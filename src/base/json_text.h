#pragma once

#include <string>

#include "base/map.h"

namespace tuner {

// The JSON text form of the history file and the tuning request: one line,
// separators ", " and ": ", members in their stored order, numbers as
// format_shortest gives them (a non-finite number, which JSON cannot hold, as
// null), texts with only the escapes JSON requires (quote, backslash, controls
// below 0x20 with \n \r \t \b \f in short form) and every other character,
// non-ASCII included, as it is.
std::string write_json(const Map& value);
void append_json(std::string& out, const Map& value);

}  // namespace tuner
