/*
 * Converts between doubles and decimal text without depending on the process locale, using
 * from_chars and to_chars. On the way in, text_number trims and normalises the text, takes off the
 * sign, checks the spelling and leaves the conversion to c_strtod, which settles overflow and
 * underflow itself. On the way out, format_fixed gives a set number of decimals and
 * format_shortest the shortest exact form. round_fixed joins both directions by formatting a value
 * and reading it back.
 */
#include "base/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "base/integer.h"

namespace tuner {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only `a` is folded to lower case, so `b` must already be in lower case.
bool equals_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (x != b[i]) return false;
    }
    return true;
}

// digits [. digits] | . digits, then an optional exponent; nothing else.
bool is_decimal_literal(std::string_view s) {
    std::size_t i = 0, int_digits = 0, frac_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++int_digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++frac_digits;
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
    if (int_digits + frac_digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    return i == s.size();
}

// Where the first significant digit of a decimal literal sits: the literal is
// 0.d... times ten to this power (1 for "5", 0 for "0.5", 401 for "1e400"),
// saturating far beyond any double's range; 0 when no digit is significant.
long long decimal_exponent(std::string_view s) {
    std::size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
    long long position = 0;  // of the first significant digit, counted as above
    bool found = false, after_point = false;
    long long leading = 0;
    for (; i < s.size() && (is_digit(s[i]) || s[i] == '.'); ++i) {
        if (s[i] == '.') {
            after_point = true;
        } else if (!found && s[i] == '0') {
            if (after_point) --leading;
        } else if (!found) {
            found = true;
            // In "0.05" one zero follows the point, so the position is -1 (0.5 times ten to the
            // -1); in "123.4" it starts at 1 and the next two digits raise it to 3.
            position = after_point ? leading : 1;
        } else if (!after_point) {
            ++position;
        }
    }
    if (!found) return 0;
    // The cap applied at each digit keeps a very long exponent from overflowing the integer.
    long long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        const bool minus = i < s.size() && s[i] == '-';
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        for (; i < s.size() && is_digit(s[i]); ++i)
            exponent = std::min(exponent * 10 + (s[i] - '0'), 1000000LL);
        if (minus) exponent = -exponent;
    }
    return position + exponent;
}

}  // namespace

double c_strtod(const std::string& text) {
    std::string_view body(text);
    const bool negative = !body.empty() && body.front() == '-';
    if (!body.empty() && body.front() == '+') body.remove_prefix(1);  // from_chars takes no plus sign
    double value = 0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    (void)end;
    // Text that is not a number leaves the initial 0 in place and returns here too.
    if (ec != std::errc::result_out_of_range) return value;
    // from_chars leaves the value alone out of range; strtod gives infinity beyond
    // the largest double and zero below the smallest subnormal.
    const double magnitude = decimal_exponent(body) > 0 ? HUGE_VAL : 0.0;
    return negative ? -magnitude : magnitude;
}

std::optional<double> _num(const Map& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    // Integers beyond 2^53 may be rounded to the nearest double here.
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) return text_number(value.get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<double> text_number(std::string_view raw) {
    std::string s = ascii_digits(trim_unicode_space(raw));
    std::string_view body(s);
    bool negative = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    double magnitude;
    if (equals_nocase(body, "inf") || equals_nocase(body, "infinity")) {
        magnitude = INFINITY;
    } else if (equals_nocase(body, "nan")) {
        magnitude = NAN;
    } else if (is_decimal_literal(body)) {
        // c_strtod gives 0 for unreadable text, so only the spelling check before it can tell
        // "abc" from "0". With the sign already removed, that check also refuses a second one, as
        // in "+-5".
        magnitude = c_strtod(std::string(body));
    } else {
        return std::nullopt;
    }
    // Negating the magnitude keeps the sign of zero, so "-0" gives -0.0.
    return negative ? -magnitude : magnitude;
}

std::string format_fixed(double value, int decimals) {
    // Room for a sign, the 309 integer digits of the largest double, the point and up to 89
    // decimals.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return std::string(buf, res.ptr);
}

double round_fixed(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    // Going through the text leaves the rounding to the exact decimal expansion; scaling by a
    // power of ten would add a rounding error of its own.
    return c_strtod(format_fixed(value, decimals));
}

std::string format_shortest(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[64];
    // Without a precision argument to_chars picks the fewest digits that read back as the same
    // double.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);  // e.g. "-2.53e+01"
    const auto e = sci.find('e');
    const int exponent = std::atoi(sci.c_str() + e + 1);
    if (exponent < -4 || exponent >= 16) return sci;

    // signbit catches -0.0, which is not below zero. The length of this prefix also makes the
    // digit loop start after the sign in `sci`.
    std::string out = value < 0 || std::signbit(value) ? "-" : "";
    std::string digits;
    for (std::size_t i = out.size(); i < e; ++i)
        if (sci[i] != '.') digits.push_back(sci[i]);
    if (exponent < 0) {
        // For 0.00012 the scientific text is 1.2e-04: three zeros follow the point, then the
        // digits 12.
        out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
        const auto int_len = static_cast<std::size_t>(exponent) + 1;
        // With 2.5e+02 the digits 25 are padded to the three integer places, giving 250.0; with
        // 2.53e+01 the digits 253 are split after two, giving 25.3.
        if (digits.size() <= int_len) {
            out += digits + std::string(int_len - digits.size(), '0') + ".0";
        } else {
            out += digits.substr(0, int_len) + "." + digits.substr(int_len);
        }
    }
    return out;
}

}  // namespace tuner
