#pragma once

#include <optional>
#include <string_view>

namespace sim {

// The whole of `text` as a finite decimal number (an optional minus sign, digits, a
// fraction, an exponent), read alike in every locale; none for anything else: an empty
// text, blanks, a plus sign, a unit behind it, inf, nan, a value beyond a double.
std::optional<double> decimal(std::string_view text);

}  // namespace sim
