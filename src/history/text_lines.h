#pragma once

#include <cstddef>
#include <string_view>

namespace tuner {

// Length (1..4) of the well-formed UTF-8 sequence that starts at `p`, or 0 when the
// bytes there are not one: stray continuation bytes, truncated sequences, overlong
// forms, surrogates and code points above U+10FFFF are all refused.
std::size_t utf8_sequence_length(const char* p, const char* end);

bool is_valid_utf8(std::string_view text);

// The line with the white space around it removed (Unicode white space, as
// trim_unicode_space), which readers of the file ignore.
std::string_view trim_line(std::string_view line);

// One line of a text: its content and the line end that followed it ("\n", "\r\n",
// "\r", or empty for a last line that has none).
struct TextLine {
    std::string_view text;
    std::string_view end;
};

// Walks the lines of a text. LF, CR LF and a lone CR each end a line; a last line
// without a line end still counts, and nothing after the last line end does.
class LineCursor {
  public:
    explicit LineCursor(std::string_view text) : pos_(text.data()), end_(text.data() + text.size()) {}
    // The next line, or false at the end of the text.
    bool next(TextLine& line);

  private:
    const char* find(char c, const char*& cached) const;

    const char* pos_;
    const char* end_;
    // Where the next LF and CR lie (end_ when there is none), so that a text using
    // only one kind of line end is still searched once, not once per line.
    const char* lf_ = nullptr;
    const char* cr_ = nullptr;
};

}  // namespace tuner
