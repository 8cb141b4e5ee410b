#include "history/json_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <variant>
#include <vector>

#include "base/numbers.h"

#include "history/text_lines.h"

namespace tuner {
namespace {

unsigned char uc(char c) { return static_cast<unsigned char>(c); }

// Bytes that end a plain run inside a text: quote, backslash, controls, non-ASCII.
constexpr std::array<bool, 256> make_string_stops() {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = c == '"' || c == '\\' || c < 0x20 || c >= 0x80;
    return t;
}
constexpr std::array<bool, 256> kStringStop = make_string_stops();

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool read_hex4(const char*& p, const char* end, std::uint32_t& out) {
    if (end - p < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
        const int v = hex_value(*p++);
        if (v < 0) return false;
        out = out * 16 + static_cast<std::uint32_t>(v);
    }
    return true;
}

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// A short decimal token (as 25.3: at most 15 digits, no exponent) as a double, or
// none for any other. Its digits as an integer and a power of ten up to 1e15 are
// both exact doubles, so their quotient is the correctly rounded value, the one
// from_chars gives; a day of history holds nearly only such numbers.
std::optional<double> short_decimal(std::string_view token) {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = !token.empty() && token[0] == '-';
    std::uint64_t digits = 0;
    int count = 0, fraction = -1;
    for (std::size_t i = negative ? 1 : 0; i < token.size(); ++i) {
        const char c = token[i];
        if (c == '.' && fraction < 0) {
            fraction = 0;
        } else if (is_digit(c) && count < 15) {
            digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
            ++count;
            if (fraction >= 0) ++fraction;
        } else {
            return std::nullopt;
        }
    }
    const double value = static_cast<double>(digits) / kPowers[fraction < 0 ? 0 : fraction];
    return negative ? -value : value;
}

// A number token as a double, or none when it does not fit one. from_chars is exact;
// strtod (in the "C" locale) only sorts out the rare out-of-range token, where an
// underflow to zero or a subnormal is a value and an overflow is not.
std::optional<double> token_to_double(std::string_view token) {
    if (const auto d = short_decimal(token)) return d;
    double d = 0;
    const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), d);
    if (ec == std::errc() && ptr == token.data() + token.size()) return d;
    d = c_strtod(std::string(token));
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

// A whole number token that fits 64 bits, as a JSON DOM holds it: unsigned for a
// non-negative one, signed for a negative one ("-0" included).
std::optional<std::variant<std::uint64_t, std::int64_t>> whole_number(std::string_view token) {
    const bool negative = token[0] == '-';
    std::uint64_t mag = 0;
    for (std::size_t i = negative ? 1 : 0; i < token.size(); ++i) {
        const auto digit = static_cast<std::uint64_t>(token[i] - '0');
        if (mag > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        mag = mag * 10 + digit;
    }
    if (!negative) return mag;
    if (mag <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1)
        return static_cast<std::int64_t>(0 - mag);
    return std::nullopt;
}

// A number token (already checked against the grammar) as the value a JSON DOM
// holds: a whole number that fits 64 bits as whole_number gives it, a double for
// everything else.
bool token_to_json(std::string_view token, bool integral, Map& out) {
    if (integral) {
        if (const auto whole = whole_number(token)) {
            std::visit([&out](auto v) { out = v; }, *whole);
            return true;
        }
    }
    const auto d = token_to_double(token);
    if (!d) return false;
    out = *d;
    return true;
}

// Whether a number token (already checked against the grammar) fits a double, as
// token_to_json judges it. Only a number with an exponent, or of 300 characters and
// more, can exceed a double; the others need no conversion to be judged.
bool fits_double(std::string_view token, bool integral, bool has_exponent) {
    if (!has_exponent && token.size() < 300) return true;
    Map ignored;
    return token_to_json(token, integral, ignored);
}

// A number token (already checked against the grammar) as the double its JSON value
// gives, or none when it does not fit a double.
std::optional<double> number_as_double(std::string_view token, bool integral) {
    if (integral) {
        if (const auto whole = whole_number(token))
            return std::visit([](auto v) { return static_cast<double>(v); }, *whole);
    }
    return token_to_double(token);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The rest of a text after its plain start: escapes are decoded into `scratch` and
// UTF-8 is checked. `run` is where the text's content began, `p` the first byte
// that ended the plain run. Gives the position after the closing quote, or null.
const char* text_slow(const char* run, const char* p, const char* end, std::string& scratch,
                      std::string_view& out) {
    bool decoded = false;
    for (;;) {
        while (p != end && !kStringStop[uc(*p)]) ++p;
        if (p == end) return nullptr;
        const unsigned char c = uc(*p);
        if (c == '"') {
            if (decoded) {
                scratch.append(run, p);
                out = scratch;
            } else {
                out = std::string_view(run, static_cast<std::size_t>(p - run));
            }
            return p + 1;
        }
        if (c >= 0x80) {
            const std::size_t n = utf8_sequence_length(p, end);
            if (n == 0) return nullptr;
            p += n;
            continue;
        }
        if (c != '\\' || ++p == end) return nullptr;  // a raw control character, or a cut escape
        if (!decoded) scratch.clear();
        decoded = true;
        scratch.append(run, p - 1);
        // One-letter escapes, then \uXXXX (a surrogate only as the first of a pair).
        static constexpr std::string_view kEscaped = "\"\\/bfnrt", kMeant = "\"\\/\b\f\n\r\t";
        const char e = *p++;
        if (const auto i = kEscaped.find(e); i != std::string_view::npos) {
            scratch.push_back(kMeant[i]);
        } else {
            std::uint32_t cp;
            if (e != 'u' || !read_hex4(p, end, cp) || (cp >= 0xDC00 && cp <= 0xDFFF)) return nullptr;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                std::uint32_t low;
                if (end - p < 2 || p[0] != '\\' || p[1] != 'u') return nullptr;
                p += 2;
                if (!read_hex4(p, end, low) || low < 0xDC00 || low > 0xDFFF) return nullptr;
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            append_utf8(scratch, cp);
        }
        run = p;
    }
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the word-wise text scan below reads bytes in little-endian order"
#endif

// Where the plain run of a text ends: the first quote, backslash, control or
// non-ASCII byte at or after `p`, or `end`. Looks at eight bytes at a time; of the
// bytes a word test flags, the lowest is always a real hit.
inline const char* plain_run_end(const char* p, const char* end) {
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        const auto zero_byte = [&](std::uint64_t v) { return (v - ones) & ~v & highs; };
        const std::uint64_t hits = zero_byte(w ^ (ones * '"')) | zero_byte(w ^ (ones * '\\')) |
                                   ((w - ones * 0x20) & ~w & highs) | (w & highs);
        if (hits) {
#if defined(__GNUC__) || defined(__clang__)
            return p + __builtin_ctzll(hits) / 8;
#else
            break;
#endif
        }
        p += 8;
    }
    while (p != end && !kStringStop[uc(*p)]) ++p;
    return p;
}

// A quoted text starting at the quote `p`. `out` points into the line when the
// text has no escape, otherwise into `scratch`, which the next text overwrites.
// Gives the position after the closing quote, or null.
inline const char* scan_text(const char* p, const char* end, std::string& scratch, std::string_view& out) {
    const char* const run = ++p;
    p = plain_run_end(p, end);
    if (p != end && *p == '"') {
        out = std::string_view(run, static_cast<std::size_t>(p - run));
        return p + 1;
    }
    return text_slow(run, p, end, scratch, out);
}

// A number in the JSON grammar starting at `p`; gives the position after it, or null.
inline const char* scan_number(const char* p, const char* end, bool& integral, bool& has_exponent) {
    if (*p == '-') ++p;
    if (p == end) return nullptr;
    if (*p == '0') {
        ++p;
    } else if (is_digit(*p)) {
        while (p != end && is_digit(*p)) ++p;
    } else {
        return nullptr;
    }
    integral = true;
    has_exponent = false;
    if (p != end && *p == '.') {
        integral = false;
        const char* const digits = ++p;
        while (p != end && is_digit(*p)) ++p;
        if (p == digits) return nullptr;
    }
    if (p != end && (*p == 'e' || *p == 'E')) {
        integral = false;
        has_exponent = true;
        if (++p != end && (*p == '+' || *p == '-')) ++p;
        const char* const digits = p;
        while (p != end && is_digit(*p)) ++p;
        if (p == digits) return nullptr;
    }
    return p;
}

inline const char* skip_space(const char* p, const char* end) {
    while (p != end && is_space(*p)) ++p;
    return p;
}

// The grammar of one line in one loop over an explicit stack of open containers
// ('{' or '['), so that nesting costs heap, not stack; the position lives in a local
// so that it stays in a register. Values go to a Sink: begin(object), end(),
// key(text, depth), text(text), number(token, integral, has_exponent) -> bool,
// literal(Map).
template <class Sink>
bool parse_line(std::string_view line, Sink& sink, std::vector<char>& stack, std::string& scratch,
                std::size_t max_depth) {
    const char* p = line.data();
    const char* const end = p + line.size();
    stack.clear();
    std::string_view str;
    // A member name, the colon and the white space up to the value.
    const auto member_key = [&]() -> bool {
        if (p == end || *p != '"' || !(p = scan_text(p, end, scratch, str))) return false;
        sink.key(str, stack.size());
        p = skip_space(p, end);
        if (p == end || *p != ':') return false;
        p = skip_space(p + 1, end);
        return true;
    };
    const auto literal = [&](std::string_view word, Map value) -> bool {
        if (static_cast<std::size_t>(end - p) < word.size() || std::memcmp(p, word.data(), word.size()) != 0)
            return false;
        p += word.size();
        sink.literal(std::move(value));
        return true;
    };

    p = skip_space(p, end);
    for (;;) {
        // A value is expected at p.
        if (p == end) return false;
        const char c = *p;
        if (c == '{' || c == '[') {
            if (stack.size() >= max_depth) return false;
            stack.push_back(c);
            sink.begin(c == '{');
            p = skip_space(p + 1, end);
            if (p != end && *p == (c == '{' ? '}' : ']')) {
                ++p;
                stack.pop_back();
                sink.end();
            } else {
                if (c == '{' && !member_key()) return false;
                continue;
            }
        } else if (c == '"') {
            if (!(p = scan_text(p, end, scratch, str))) return false;
            sink.text(str);
        } else if (c == 't') {
            if (!literal("true", Map(true))) return false;
        } else if (c == 'f') {
            if (!literal("false", Map(false))) return false;
        } else if (c == 'n') {
            if (!literal("null", Map(nullptr))) return false;
        } else {
            const char* const start = p;
            bool integral, has_exponent;
            if (!(p = scan_number(p, end, integral, has_exponent))) return false;
            if (!sink.number(std::string_view(start, static_cast<std::size_t>(p - start)), integral,
                             has_exponent))
                return false;
        }
        // A value is complete: close containers until one expects another value.
        for (;;) {
            p = skip_space(p, end);
            if (stack.empty()) return p == end;
            if (p == end) return false;
            const char open = stack.back();
            if (*p == ',') {
                p = skip_space(p + 1, end);
                if (open == '{' && !member_key()) return false;
                break;
            }
            if (*p != (open == '{' ? '}' : ']')) return false;
            ++p;
            stack.pop_back();
            sink.end();
        }
    }
}

// Builds the value. Members and items of the open containers wait on two stacks and
// become a container when it closes, so that each container is allocated once at
// its final size and nothing is copied: a member of an ordered map cannot move once
// in place (its name is const), so a growing map copies all its members. Names stay
// views into the line until then (an escaped one is kept in `names`).
class DomSink {
  public:
    DomSink(std::string_view line, JsonLineBuffers& b) : line_(line), b_(b) {
        b_.members.clear();
        b_.items.clear();
        b_.open.clear();
        b_.names.clear();
    }

    void begin(bool object) {
        b_.open.push_back({object ? b_.members.size() : b_.items.size(), object, name_});
    }
    void end() {
        const JsonLineBuffers::Open frame = b_.open.back();
        b_.open.pop_back();
        Map out = frame.object ? Map::object() : Map::array();
        if (frame.object) {
            const std::size_t kept = merge_repeated_members(frame.first);
            auto& members = *out.get_ptr<Map::object_t*>();
            members.reserve(kept);
            for (std::size_t i = frame.first; i < b_.members.size(); ++i)
                if (!b_.repeated[i - frame.first])
                    members.emplace_back(std::string(b_.members[i].name), std::move(b_.members[i].value));
            b_.members.resize(frame.first);
        } else {
            auto& items = *out.get_ptr<Map::array_t*>();
            items.reserve(b_.items.size() - frame.first);
            for (std::size_t i = frame.first; i < b_.items.size(); ++i)
                items.push_back(std::move(b_.items[i]));
            b_.items.resize(frame.first);
        }
        name_ = frame.name;
        place(std::move(out));
    }
    void key(std::string_view k, std::size_t) {
        const bool in_line = k.data() >= line_.data() && k.data() + k.size() <= line_.data() + line_.size();
        name_ = in_line ? k : std::string_view(b_.names.emplace_back(k));
    }
    void text(std::string_view v) { place(Map(v)); }
    bool number(std::string_view token, bool integral, bool) {
        Map v;
        if (!token_to_json(token, integral, v)) return false;
        place(std::move(v));
        return true;
    }
    void literal(Map v) { place(std::move(v)); }

    Map root;

  private:
    void place(Map&& v) {
        if (b_.open.empty())
            root = std::move(v);
        else if (b_.open.back().object)
            b_.members.push_back({name_, std::move(v)});
        else
            b_.items.push_back(std::move(v));
    }

    // A repeated member name: the last value counts, at the place of the first.
    // Marks the later ones in `repeated` and gives the number of members left.
    std::size_t merge_repeated_members(std::size_t start) {
        auto& m = b_.members;
        const std::size_t n = m.size() - start;
        b_.repeated.assign(n, false);
        if (n <= 16) {
            std::size_t left = n;
            for (std::size_t j = 1; j < n; ++j) {
                for (std::size_t i = 0; i < j; ++i) {
                    if (b_.repeated[i] || m[start + i].name != m[start + j].name) continue;
                    m[start + i].value = std::move(m[start + j].value);
                    b_.repeated[j] = true;
                    --left;
                    break;
                }
            }
            return left;
        }
        // Large objects are sorted by name instead, so that a hostile line costs n log n.
        b_.order.resize(n);
        for (std::size_t i = 0; i < n; ++i) b_.order[i] = i;
        std::stable_sort(b_.order.begin(), b_.order.end(),
                         [&](std::size_t a, std::size_t b) { return m[start + a].name < m[start + b].name; });
        std::size_t left = n;
        for (std::size_t g = 0; g < n;) {
            std::size_t e = g + 1;
            while (e < n && m[start + b_.order[e]].name == m[start + b_.order[g]].name) ++e;
            if (e - g > 1) {
                m[start + b_.order[g]].value = std::move(m[start + b_.order[e - 1]].value);
                for (std::size_t k = g + 1; k < e; ++k) b_.repeated[b_.order[k]] = true;
                left -= e - g - 1;
            }
            g = e;
        }
        return left;
    }

    const std::string_view line_;
    JsonLineBuffers& b_;
    std::string_view name_;  // of the member whose value comes next
};

// Notes only whether the line is an object and the text of its top-level "time".
class TimeSink {
  public:
    TimeSink(std::string_view line, std::string& copy) : line_(line), copy_(copy) {}

    void begin(bool object) {
        if (first_) is_object = object;
        other_value();
    }
    void end() {}
    void key(std::string_view k, std::size_t depth) { at_time_ = depth == 1 && k == "time"; }
    // A view into the line stays valid; one into the scratch buffer is copied before
    // the next text overwrites it.
    void text(std::string_view v) {
        if (at_time_) {
            const bool in_line =
                v.data() >= line_.data() && v.data() + v.size() <= line_.data() + line_.size();
            time = in_line ? v : (copy_.assign(v.data(), v.size()), std::string_view(copy_));
            has_time = true;
        }
        at_time_ = false;
        first_ = false;
    }
    bool number(std::string_view token, bool integral, bool has_exponent) {
        other_value();
        return fits_double(token, integral, has_exponent);
    }
    void literal(const Map&) { other_value(); }

    bool is_object = false;
    bool has_time = false;
    std::string_view time;

  private:
    // A later "time" member of another type replaces an earlier text one.
    void other_value() {
        if (at_time_) has_time = false;
        at_time_ = false;
        first_ = false;
    }

    const std::string_view line_;
    std::string& copy_;
    bool first_ = true;
    bool at_time_ = false;
};

// Notes whether the line is an object and reads its top-level PV, SV, MV and time.
class RecordSink {
  public:
    explicit RecordSink(std::string_view line) : line_(line) {}

    void begin(bool object) {
        if (first_) is_object = object;
        other_value();
    }
    void end() {}
    void key(std::string_view k, std::size_t depth) {
        at_ = Member::none;
        if (depth != 1) return;
        if (k == "PV")
            at_ = Member::pv;
        else if (k == "SV")
            at_ = Member::sv;
        else if (k == "MV")
            at_ = Member::mv;
        else if (k == "time")
            at_ = Member::time;
    }
    void text(std::string_view v) {
        const bool in_line = v.data() >= line_.data() && v.data() + v.size() <= line_.data() + line_.size();
        if (at_ == Member::mv) {
            fields.mv = in_line ? Form::usual : Form::other;
            fields.mv_text = in_line ? v : std::string_view();
        } else if (at_ == Member::time) {
            fields.time = parse_record_time(v);
        } else {
            other_value();
        }
        at_ = Member::none;
        first_ = false;
    }
    bool number(std::string_view token, bool integral, bool has_exponent) {
        if (at_ == Member::pv || at_ == Member::sv) {
            const auto value = number_as_double(token, integral);
            if (!value) return false;
            (at_ == Member::pv ? fields.pv : fields.sv) = Form::usual;
            (at_ == Member::pv ? fields.pv_value : fields.sv_value) = *value;
            at_ = Member::none;
            first_ = false;
            return true;
        }
        other_value();
        return fits_double(token, integral, has_exponent);
    }
    void literal(const Map&) { other_value(); }

    bool is_object = false;
    RecordFields fields;

  private:
    using Form = RecordFields::Form;
    enum class Member { none, pv, sv, mv, time };

    // A value of another kind than the member's usual one.
    void other_value() {
        switch (at_) {
            case Member::pv:
                fields.pv = Form::other;
                break;
            case Member::sv:
                fields.sv = Form::other;
                break;
            case Member::mv:
                fields.mv = Form::other;
                fields.mv_text = {};
                break;
            case Member::time:
                fields.time.reset();
                break;
            case Member::none:
                break;
        }
        at_ = Member::none;
        first_ = false;
    }

    const std::string_view line_;
    bool first_ = true;
    Member at_ = Member::none;
};

// Reads the fields of a record line in the form this program writes (build_content,
// write_json): the members PV and SV (numbers), MV, serial and time (texts) and PID
// (an object of the integers or nulls P1, P2, RT, CTL), each where present in this
// order, one ", " between members and one ": " after each name. Nearly every line
// of a history file has it, and reading it needs no grammar loop. False, leaving
// the line to the general parser, at the first byte that departs from the form
// (the fields are then partly filled). A line it takes is one the general parser
// takes with the same fields: every value goes through the same scanners, the
// members are distinct and the object is two levels deep.
bool read_usual_record(std::string_view line, std::string& scratch, RecordFields& fields) {
    const char* p = line.data();
    const char* const end = p + line.size();
    // Literals are string constants: their length is known, and the comparison inlined.
    const auto literal = [&](const auto& text) {
        constexpr std::size_t size = sizeof(text) - 1;
        if (static_cast<std::size_t>(end - p) < size || std::memcmp(p, text, size) != 0) return false;
        p += size;
        return true;
    };
    // A number; its value as a double goes to `value` when given.
    const auto number = [&](double* value) {
        const char* const start = p;
        bool integral, has_exponent;
        if (p == end || !(p = scan_number(p, end, integral, has_exponent))) return false;
        const std::string_view token(start, static_cast<std::size_t>(p - start));
        if (!value) return fits_double(token, integral, has_exponent);
        const auto d = number_as_double(token, integral);
        if (d) *value = *d;
        return d.has_value();
    };
    std::string_view str;
    const auto text = [&] {
        return p != end && *p == '"' && (p = scan_text(p, end, scratch, str)) != nullptr;
    };
    const auto integer_or_null = [&] { return literal("null") || number(nullptr); };
    using Form = RecordFields::Form;
    const auto pv = [&] { return number(&fields.pv_value) && ((fields.pv = Form::usual), true); };
    const auto sv = [&] { return number(&fields.sv_value) && ((fields.sv = Form::usual), true); };
    const auto mv = [&] {
        if (!text()) return false;
        const bool in_line =
            str.data() >= line.data() && str.data() + str.size() <= line.data() + line.size();
        fields.mv = in_line ? Form::usual : Form::other;
        fields.mv_text = in_line ? str : std::string_view();
        return true;
    };
    const auto time = [&] { return text() && ((fields.time = parse_record_time(str)), true); };
    const auto pid = [&] {
        return literal("{\"P1\": ") && integer_or_null() && literal(", \"P2\": ") && integer_or_null() &&
               literal(", \"RT\": ") && integer_or_null() && literal(", \"CTL\": ") && integer_or_null() &&
               literal("}");
    };
    // A member where present: its name (quoted, with the colon and blank after it),
    // then its value. True when it is absent.
    bool first = true;
    const auto member = [&](const auto& name, const auto& value) {
        const char* const before = p;
        if ((first || literal(", ")) && literal(name)) {
            first = false;
            return value();
        }
        p = before;
        return true;
    };
    return literal("{") && member("\"PV\": ", pv) && member("\"SV\": ", sv) && member("\"MV\": ", mv) &&
           member("\"serial\": ", text) && member("\"time\": ", time) && member("\"PID\": ", pid) &&
           literal("}") && p == end;
}

}  // namespace

std::optional<Map> JsonLineParser::parse(std::string_view line, std::size_t max_depth) {
    DomSink sink(line, b_);
    if (!parse_line(line, sink, b_.stack, b_.scratch, max_depth)) return std::nullopt;
    return std::move(sink.root);
}

std::optional<std::string_view> JsonLineParser::object_time(std::string_view line) {
    TimeSink sink(line, b_.time);
    if (!parse_line(line, sink, b_.stack, b_.scratch, std::numeric_limits<std::size_t>::max()) ||
        !sink.is_object || !sink.has_time)
        return std::nullopt;
    return sink.time;
}

std::optional<RecordFields> JsonLineParser::record_fields(std::string_view line, std::size_t max_depth) {
    if (RecordFields usual; max_depth >= 2 && read_usual_record(line, b_.scratch, usual)) return usual;
    RecordSink sink(line);
    if (!parse_line(line, sink, b_.stack, b_.scratch, max_depth) || !sink.is_object) return std::nullopt;
    return sink.fields;
}

}  // namespace tuner
