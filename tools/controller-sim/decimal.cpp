/*
 * Parses with std::from_chars, which ignores the locale, and accepts a value only if the whole
 * text was used and it is finite.
 */
#include "decimal.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace sim {

std::optional<double> decimal(std::string_view text) {
    double value = 0.0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace sim
