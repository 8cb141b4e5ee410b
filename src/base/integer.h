#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tuner {

// A whole number of any size, as the operator typed it. Values beyond 64 bits stay
// what they are (never wrapped into a small valid number), so a register operation
// later refuses them like any other value it cannot encode.
class Integer {
  public:
    Integer() = default;
    Integer(std::int64_t v);  // NOLINT: implicit on purpose, an int is an Integer

    // Decimal form: an optional minus sign and digits without leading zeros.
    std::string to_string() const;
    // The value when it fits into 64 bits.
    std::optional<std::int64_t> to_int64() const;
    // The value when it lies in lo..hi.
    std::optional<std::int64_t> in_range(std::int64_t lo, std::int64_t hi) const;

    friend bool operator==(const Integer& a, const Integer& b) {
        return a.negative_ == b.negative_ && a.digits_ == b.digits_;
    }
    friend bool operator!=(const Integer& a, const Integer& b) { return !(a == b); }

  private:
    friend std::optional<Integer> parse_integer(std::string_view text);
    bool negative_ = false;
    std::string digits_ = "0";
};

// The text-to-integer rule: white space around the text (the full-width space too)
// is ignored; then an optional + or - and one or more decimal digits, full-width
// digits included, leading zeros allowed. Anything else (decimal point, inner blank,
// hex prefix, empty text) gives none.
std::optional<Integer> parse_integer(std::string_view text);

// Unicode white space at both ends removed (ASCII blanks and controls 0x1C-0x1F,
// U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
std::string_view trim_unicode_space(std::string_view text);

// Full-width digits U+FF10..U+FF19 turned into ASCII digits; everything else kept.
std::string ascii_digits(std::string_view text);

}  // namespace tuner
