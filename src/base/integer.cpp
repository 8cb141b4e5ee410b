/*
 * Reads whole numbers of unlimited length from text and holds them as a sign flag plus a string of
 * decimal digits. Parsing trims the outer white space, maps full-width digits to ASCII, checks the
 * characters and drops leading zeros. Machine integers appear only on request: to_int64 does the
 * conversion and in_range builds on it. The digits never carry leading zeros and zero is never
 * negative, which lets equality compare the two fields directly.
 */
#include "base/integer.h"

#include <limits>

namespace tuner {
namespace {

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Decodes the UTF-8 sequence at text[pos]; gives the code point and its length,
// or length 0 for a malformed sequence (which is never white space).
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t pos) {
    const auto b0 = static_cast<unsigned char>(text[pos]);
    // The lead byte's high bits give the length, its low bits the top of the code point: E3 80 80
    // starts with 3 and, shifted by 6 twice, ends as U+3000.
    std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || pos + len > text.size()) return {0, 0};
    char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if ((b >> 6) != 0x2) return {0, 0};
        c = (c << 6) | (b & 0x3F);
    }
    return {c, len};
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
    while (!text.empty()) {
        auto [c, len] = decode_at(text, 0);
        if (len == 0 || !is_unicode_space(c)) break;
        text.remove_prefix(len);
    }
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) >> 6) == 0x2) --start;
        auto [c, len] = decode_at(text, start);
        // Stepping back over continuation bytes may stop at a lead byte whose sequence ends before
        // the text does; such stray bytes are not white space, so trimming stops.
        if (len == 0 || start + len != text.size() || !is_unicode_space(c)) break;
        text.remove_suffix(len);
    }
    return text;
}

std::string ascii_digits(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // U+FF10..U+FF19 are EF BC 90..99 in UTF-8.
        if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xEF &&
            static_cast<unsigned char>(text[i + 1]) == 0xBC &&
            static_cast<unsigned char>(text[i + 2]) >= 0x90 &&
            static_cast<unsigned char>(text[i + 2]) <= 0x99) {
            out.push_back(static_cast<char>('0' + (static_cast<unsigned char>(text[i + 2]) - 0x90)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

Integer::Integer(std::int64_t v) {
    negative_ = v < 0;
    // Build the digits from the unsigned magnitude so that INT64_MIN does not overflow.
    std::uint64_t mag = negative_ ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    digits_ = std::to_string(mag);
}

std::string Integer::to_string() const { return negative_ ? "-" + digits_ : digits_; }

std::optional<std::int64_t> Integer::to_int64() const {
    // Nineteen digits reach at most 9999999999999999999, which still fits into uint64_t, so the
    // loop below cannot wrap.
    if (digits_.size() > 19) return std::nullopt;
    std::uint64_t mag = 0;
    for (char d : digits_) mag = mag * 10 + static_cast<std::uint64_t>(d - '0');
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative_) {
        if (mag > max) return std::nullopt;
        return static_cast<std::int64_t>(mag);
    }
    if (mag > max + 1) return std::nullopt;
    // The magnitude 9223372036854775808 has no positive int64_t to negate, so the minimum is
    // returned directly.
    return mag == max + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(mag);
}

std::optional<std::int64_t> Integer::in_range(std::int64_t lo, std::int64_t hi) const {
    auto v = to_int64();
    if (!v || *v < lo || *v > hi) return std::nullopt;
    return v;
}

std::optional<Integer> parse_integer(std::string_view text) {
    const std::string s = ascii_digits(trim_unicode_space(text));
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // A lone sign or an empty text has no digits.
    if (i == s.size()) return std::nullopt;
    for (std::size_t j = i; j < s.size(); ++j)
        if (s[j] < '0' || s[j] > '9') return std::nullopt;
    while (i + 1 < s.size() && s[i] == '0') ++i;
    Integer out;
    out.digits_ = s.substr(i);
    // "-007" becomes a negative 7, while "-0" becomes plain 0 and so equals Integer(0).
    out.negative_ = negative && out.digits_ != "0";
    return out;
}

}  // namespace tuner
