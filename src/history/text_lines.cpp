/*
 * Splits a text into lines and checks its UTF-8 without copying: the lines handed out are views
 * into the caller's text, which must outlive them. LineCursor moves one position forward and
 * remembers the next LF and CR; is_valid_utf8 skips ASCII in blocks and leaves the rest to
 * utf8_sequence_length.
 */
#include "history/text_lines.h"

#include <cstdint>
#include <cstring>

#include "base/integer.h"

namespace tuner {
namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

// At least one byte must be there, since the first is read unchecked.
std::size_t utf8_sequence_length(const char* p, const char* end) {
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    const auto avail = static_cast<std::size_t>(end - p);
    const unsigned char c = s[0];
    if (c < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) return avail >= 2 && is_continuation(s[1]) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (avail < 3 || !is_continuation(s[1]) || !is_continuation(s[2])) return 0;
        if (c == 0xE0 && s[1] < 0xA0) return 0;   // overlong
        if (c == 0xED && s[1] >= 0xA0) return 0;  // U+D800..U+DFFF
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        // The length test comes first, so a truncated sequence is refused without reading past
        // `end`.
        if (avail < 4 || !is_continuation(s[1]) || !is_continuation(s[2]) || !is_continuation(s[3])) return 0;
        if (c == 0xF0 && s[1] < 0x90) return 0;   // overlong
        if (c == 0xF4 && s[1] >= 0x90) return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

std::string_view trim_line(std::string_view s) {
    // A line that starts and ends with printable ASCII has no white space around it;
    // only the others need the full Unicode test.
    if (!s.empty() && s.front() > ' ' && s.front() < 0x7F && s.back() > ' ' && s.back() < 0x7F) return s;
    return trim_unicode_space(s);
}

bool is_valid_utf8(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end) {
        // The file is almost all ASCII: check eight bytes at a time while it is.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            // A high bit set in any of the eight bytes means non-ASCII; the bytes are then taken
            // one sequence at a time.
            if (word & 0x8080808080808080ull) break;
            p += 8;
        }
        if (p == end) break;
        const std::size_t n = utf8_sequence_length(p, end);
        if (n == 0) return false;
        p += n;
    }
    return true;
}

const char* LineCursor::find(char c, const char*& cached) const {
    // A remembered hit stays good until the cursor passes it; `end_` is never passed, so a missing
    // character is not searched for again.
    if (cached == nullptr || cached < pos_) {
        const auto* hit =
            static_cast<const char*>(std::memchr(pos_, c, static_cast<std::size_t>(end_ - pos_)));
        cached = hit ? hit : end_;
    }
    return cached;
}

bool LineCursor::next(TextLine& line) {
    if (pos_ == end_) return false;
    const char* const lf = find('\n', lf_);
    const char* const cr = find('\r', cr_);
    const char* const stop = lf < cr ? lf : cr;
    std::size_t end_len = 0;
    // In "a\r\nb" the CR comes first and takes the LF with it, so no empty line appears between
    // them.
    if (stop != end_) end_len = *stop == '\r' && stop + 1 != end_ && stop[1] == '\n' ? 2 : 1;
    line.text = std::string_view(pos_, static_cast<std::size_t>(stop - pos_));
    line.end = std::string_view(stop, end_len);
    pos_ = stop + end_len;
    return true;
}

}  // namespace tuner
