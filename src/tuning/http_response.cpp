/*
 * Turns the bytes of an HTTP answer into a status, a reason and a body, or into an error text.
 * feed loops while state_ is need_more, and phase_ picks the step that takes bytes off the front
 * of the input. A finished head goes through start_answer to start_body, which picks the body's
 * framing and so the next phase; chunked bodies then cycle through size line, data and line end
 * until a zero size leads to the trailers. pending_ carries an unfinished head or line from one
 * feed to the next, so it must be empty when a new one begins. head_bytes_ adds up heads and
 * trailers against one budget, and left_ counts down the current chunk or sized body.
 */
#include "tuning/http_response.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace tuner {
namespace {

// A chunk-size line is a few hex digits; extensions, which nobody sends us, get
// room enough.
constexpr std::size_t MAX_CHUNK_LINE_BYTES = 1024;

// Whole multiples of 1024 read as KiB, the rest as bytes: 65536 gives "64 KiB", 1000 gives "1000
// bytes".
std::string size_text(std::size_t bytes) {
    if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " bytes";
}

// ASCII letters only, whatever the locale; other bytes pass unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The next line of `text` without its line end (LF, or CR LF), removed from `text`.
std::string_view next_line(std::string_view& text) {
    // Without an LF, lf is npos: the line is then all of the text, and the text becomes empty.
    const auto lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// Where a head ends (just past its empty line), searching from `from`; npos when
// it has not ended yet.
std::size_t head_end(std::string_view s, std::size_t from) {
    for (auto lf = s.find('\n', from); lf != std::string_view::npos; lf = s.find('\n', lf + 1)) {
        // The LF of the last line is followed by an empty line, either a bare LF or CR LF. In
        // "A\r\n\r\n" the LF at 2 matches the second form and gives 5, the length of the whole
        // head.
        if (lf + 1 < s.size() && s[lf + 1] == '\n') return lf + 2;
        if (lf + 2 < s.size() && s[lf + 1] == '\r' && s[lf + 2] == '\n') return lf + 3;
    }
    return std::string_view::npos;
}

// A header value's list of codings, each passed to `each` until it returns false.
template <class F>
bool all_codings(std::string_view value, F each) {
    while (!value.empty()) {
        const auto comma = value.find(',');
        const std::string_view coding = trim_blanks(value.substr(0, comma));
        // Empty list elements, as in "identity, , chunked", are skipped, and an empty value
        // passes.
        if (!coding.empty() && !each(coding)) return false;
        value.remove_prefix(comma == std::string_view::npos ? value.size() : comma + 1);
    }
    return true;
}

// Printable ASCII of a text from the server, shortened, for an error message.
std::string shown(std::string_view s) {
    std::string out;
    for (const char c : s.substr(0, 40)) out += (c >= ' ' && c < 0x7F) ? c : '?';
    return s.size() > 40 ? out + "..." : out;
}

}  // namespace

HttpResponseParser::State HttpResponseParser::feed(std::string_view in) {
    // A step either uses up input, changes the phase or ends the parse, so the loop cannot stall.
    // One call may run through several phases when a piece holds the head and some chunks.
    while (state_ == State::need_more && !in.empty()) {
        std::string_view line;
        switch (phase_) {
            case Phase::head:
                take_head(in);
                break;
            case Phase::chunk_size:
                // start_chunk clears pending_ itself, because its line is a view into it.
                if (take_line(in, MAX_CHUNK_LINE_BYTES, line)) start_chunk(line);
                break;
            case Phase::chunk_data_end:
                if (!take_line(in, MAX_CHUNK_LINE_BYTES, line)) break;
                if (!line.empty()) {
                    fail("malformed chunked body: no line end after a chunk");
                    break;
                }
                phase_ = Phase::chunk_size;
                pending_.clear();
                break;
            case Phase::trailers:
                // The cap is what earlier heads and trailer lines left of the budget. It cannot
                // wrap below zero, since neither take_head nor take_line lets more than the
                // remainder in.
                if (!take_line(in, limits_.max_header_bytes - head_bytes_, line)) break;
                head_bytes_ += pending_.size();
                // Trailer lines are counted and dropped unread; the empty line ends the answer.
                if (line.empty()) complete();
                pending_.clear();
                break;
            case Phase::chunk_data:
            case Phase::sized_body:
            case Phase::body_to_close:
                take_body(in);
                break;
        }
    }
    return state_;
}

HttpResponseParser::State HttpResponseParser::finish() {
    // A result already reached stands, whatever the connection does afterwards.
    if (state_ != State::need_more) return state_;
    if (phase_ == Phase::body_to_close) {
        complete();
    } else if (phase_ == Phase::head && head_bytes_ == 0 && pending_.empty()) {
        // Not one byte came. After an interim answer head_bytes_ is above zero, so that case gets
        // the message below.
        fail("the server closed the connection without answering");
    } else {
        fail("the connection closed before the answer was complete");
    }
    return state_;
}

void HttpResponseParser::take_head(std::string_view& in) {
    // A head that fits the budget ends within its first `budget` bytes.
    const std::size_t budget = limits_.max_header_bytes - head_bytes_;
    const std::size_t old = pending_.size();
    pending_.append(in.substr(0, budget - old));
    // The empty line may be split between two pieces, so the search backs up three bytes, the
    // length of LF CR LF, instead of scanning the whole head again. If the old bytes end in
    // "\r\n\r" and the new piece starts with "\n", the end is still found.
    const std::size_t end = head_end(pending_, old < 3 ? 0 : old - 3);
    if (end == std::string::npos) {
        // Checked only after the search, so a head of exactly the budget's size is accepted.
        if (pending_.size() == budget)
            return fail("the answer's header block is larger than " + size_text(limits_.max_header_bytes));
        in.remove_prefix(in.size());
        return;
    }
    // The end lies past the old bytes, or the previous call would have found it, so this cannot
    // wrap. What follows the head stays in the input for the next phase.
    in.remove_prefix(end - old);
    pending_.resize(end);
    head_bytes_ += end;
    // The head moves to a local because start_answer works on views of it, while pending_ has to
    // be empty for the next head or line.
    const std::string head = std::move(pending_);
    pending_.clear();
    start_answer(head);
}

bool HttpResponseParser::take_line(std::string_view& in, std::size_t cap, std::string_view& line) {
    const auto lf = in.find('\n');
    const std::size_t n = lf == std::string_view::npos ? in.size() : lf + 1;
    // Tested before appending, so pending_ never outgrows the cap. The line end counts too.
    if (pending_.size() + n > cap) {
        if (phase_ == Phase::trailers)
            fail("the answer's header block is larger than " + size_text(limits_.max_header_bytes));
        else
            fail("malformed chunked body: a chunk-size line longer than " + size_text(cap));
        return false;
    }
    pending_.append(in.substr(0, n));
    in.remove_prefix(n);
    // All of the input went into pending_, so feed's loop stops and the next piece continues this
    // line.
    if (lf == std::string_view::npos) return false;
    // The line stays valid only until pending_ changes; the caller clears pending_ after using it,
    // or the next line would be added to this one.
    std::string_view rest(pending_);
    line = next_line(rest);
    return true;
}

void HttpResponseParser::start_answer(std::string_view head) {
    std::string_view status_line = next_line(head);
    // HTTP/d.d SP 3DIGIT [SP reason]
    const bool well_formed = status_line.size() >= 12 && status_line.substr(0, 5) == "HTTP/" &&
                             is_digit(status_line[5]) && status_line[6] == '.' && is_digit(status_line[7]) &&
                             status_line[8] == ' ' && is_digit(status_line[9]) && is_digit(status_line[10]) &&
                             is_digit(status_line[11]) &&
                             (status_line.size() == 12 || status_line[12] == ' ');
    if (!well_formed) return fail("not an HTTP answer: \"" + shown(status_line) + "\"");
    status_ = (status_line[9] - '0') * 100 + (status_line[10] - '0') * 10 + (status_line[11] - '0');
    // The reason starts after the blank at index 12. "HTTP/1.1 200", with or without that blank,
    // gives an empty one.
    reason_ = std::string(status_line.size() > 13 ? status_line.substr(13) : std::string_view());
    // phase_ is still head, so feed reads another head next. head_bytes_ is kept, which makes a
    // run of interim answers share one budget.
    if (status_ >= 100 && status_ < 200 && status_ != 101) return;  // an interim answer; the real one follows
    if (status_ < 200 || status_ > 299) {
        complete();
        return;
    }
    start_body(head);
}

void HttpResponseParser::start_body(std::string_view headers) {
    std::optional<std::uint64_t> length;
    bool chunked = false;
    while (!headers.empty()) {
        const std::string_view line = next_line(headers);
        if (line.empty()) break;
        const auto colon = line.find(':');
        const std::string_view name = line.substr(0, colon);
        // A blank before the colon or at the start of the line fails, which also rules out header
        // lines folded onto a second line.
        if (colon == std::string_view::npos || name.empty() || name != trim_blanks(name))
            return fail("malformed header line \"" + shown(line) + "\"");
        const std::string_view value = trim_blanks(line.substr(colon + 1));
        if (equals_ignoring_case(name, "Content-Length")) {
            if (value.empty() || !std::all_of(value.begin(), value.end(), is_digit))
                return fail("malformed Content-Length \"" + shown(value) + "\"");
            std::uint64_t n = 0;
            for (const char c : value) {
                const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
                // Stops at the largest value instead of wrapping round to a small length that
                // would pass the limit. For 18446744073709551616 the last digit 6 finds n at
                // 1844674407370955161, above the allowed 1844674407370955160.
                n = n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10
                        ? std::numeric_limits<std::uint64_t>::max()
                        : n * 10 + digit;
            }
            // Repeats are compared as numbers, so "7" and "007" agree.
            if (length && *length != n) return fail("the answer gives two different Content-Lengths");
            length = n;
        } else if (const bool transfer = equals_ignoring_case(name, "Transfer-Encoding");
                   transfer || equals_ignoring_case(name, "Content-Encoding")) {
            // Chunked framing counts when it is the last transfer coding.
            const bool plain = all_codings(value, [&](std::string_view coding) {
                // Each transfer coding overwrites the flag, over several header lines too. "gzip,
                // chunked" stops at gzip and fails.
                if (transfer) chunked = equals_ignoring_case(coding, "chunked");
                return (transfer && chunked) || equals_ignoring_case(coding, "identity");
            });
            if (!plain)
                return fail("the answer is compressed (" + std::string(name) + ": " + shown(value) +
                            "), which was not asked for");
        }
    }
    // Comes after the loop, so a malformed header fails a 204 as well; its framing headers have no
    // effect.
    if (status_ == 204) {
        complete();
        return;
    }
    // Chunked framing wins over a Content-Length given beside it.
    if (chunked) {
        phase_ = Phase::chunk_size;
    } else if (length) {
        if (*length > limits_.max_body_bytes)
            return fail("the answer's body is larger than " + size_text(limits_.max_body_bytes));
        left_ = *length;
        phase_ = Phase::sized_body;
        // No further byte may ever come, and feed runs no step without input, so an empty body
        // must complete here.
        if (left_ == 0) complete();
    } else {
        phase_ = Phase::body_to_close;
    }
}

void HttpResponseParser::start_chunk(std::string_view line) {
    std::size_t digits = 0;
    std::uint64_t size = 0;
    for (; digits < line.size(); ++digits) {
        const char c = lower(line[digits]);
        const int value = is_digit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (value < 0) break;
        size = size * 16 + static_cast<std::uint64_t>(value);
        // Tested after each digit, so a long run of digits fails before size can wrap, given a
        // limit below 2^60. With a limit of 65536 and an empty body, "10000" passes and "10001"
        // fails.
        if (size > limits_.max_body_bytes - body_.size())
            return fail("the answer's body is larger than " + size_text(limits_.max_body_bytes));
    }
    const std::string_view rest = line.substr(digits);
    // An empty line has no digits and fails here. "1a;x=y" gives 26, and the extension is ignored.
    if (digits == 0 || !(rest.empty() || rest[0] == ';' || rest[0] == ' ' || rest[0] == '\t'))
        return fail("malformed chunked body: chunk-size line \"" + shown(line) + "\"");
    // Not earlier: line and rest are views into pending_, and the error text above needs them.
    pending_.clear();
    left_ = size;
    phase_ = size == 0 ? Phase::trailers : Phase::chunk_data;
}

void HttpResponseParser::take_body(std::string_view& in) {
    if (phase_ == Phase::body_to_close) {
        // body_ never exceeds the limit, so the subtraction cannot wrap. A piece that is too large
        // is refused whole. Only finish completes this phase.
        if (in.size() > limits_.max_body_bytes - body_.size())
            return fail("the answer's body is larger than " + size_text(limits_.max_body_bytes));
        body_.append(in);
        in.remove_prefix(in.size());
        return;
    }
    // The size is known and was checked against the limit when it was announced.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left_, in.size()));
    body_.append(in.substr(0, n));
    in.remove_prefix(n);
    left_ -= n;
    if (left_ == 0) {
        if (phase_ == Phase::sized_body)
            complete();
        else
            phase_ = Phase::chunk_data_end;
    }
}

// Ends feed's loop through state_. Callers must return at once, so that no later step overwrites
// the result.
void HttpResponseParser::fail(std::string text) {
    error_ = std::move(text);
    state_ = State::failed;
}

}  // namespace tuner
