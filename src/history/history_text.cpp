#include "history/history_text.h"

#include "base/integer.h"
#include "history/json_line.h"
#include "history/text_lines.h"

namespace tuner {
namespace {

constexpr std::string_view kTimeName = "\"time\"";
// The search for the name goes by its "m": a rare letter in records, where a quote
// comes every few bytes.
constexpr std::size_t kTimeNameM = 3;

// Whether the line may hold a top-level "time" text that parses to a time before
// `cutoff`. False only where that is certain not to be so: without a backslash a
// line has no escape, so a member named time is spelled "time" as such, and none
// of the texts after such a name is an old time. Spares the full check of a line
// that stays anyway, which is nearly every line.
bool may_hold_old_time(std::string_view line, const LocalDateTime& cutoff) {
    if (line.find('\\') != std::string_view::npos) return true;
    const auto skip_blanks = [&](std::size_t p) {
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
        return p;
    };
    for (std::size_t m = line.find('m', kTimeNameM); m != std::string_view::npos; m = line.find('m', m + 1)) {
        const std::size_t at = m - kTimeNameM;
        if (line.compare(at, kTimeName.size(), kTimeName) != 0) continue;
        std::size_t p = skip_blanks(at + kTimeName.size());
        if (p == line.size() || line[p] != ':') continue;
        p = skip_blanks(p + 1);
        if (p == line.size() || line[p] != '"') continue;
        const std::size_t close = line.find('"', p + 1);
        if (close == std::string_view::npos) continue;
        const auto t = parse_record_time(line.substr(p + 1, close - p - 1));
        if (t && *t < cutoff) return true;
    }
    return false;
}

}  // namespace

bool may_hold_record(std::string_view body) {
    return body.size() <= MAX_RECORD_LINE_BYTES && is_valid_utf8(body);
}

std::optional<std::vector<std::string_view>> trim_history_text(std::string_view text,
                                                               const LocalDateTime& cutoff) {
    if (!is_valid_utf8(text)) return std::nullopt;
    std::vector<std::string_view> pieces;
    // Extends the last piece when the kept line follows it directly in `text`, so
    // that an already clean file goes out as one piece.
    const auto emit = [&pieces](std::string_view s) {
        if (!pieces.empty() && pieces.back().data() + pieces.back().size() == s.data())
            pieces.back() = std::string_view(pieces.back().data(), pieces.back().size() + s.size());
        else
            pieces.push_back(s);
    };
    bool dropped = false;
    JsonLineParser parser;
    LineCursor cursor(text);
    TextLine line;
    while (cursor.next(line)) {
        const std::string_view body = trim_line(line.text);
        if (body.empty()) {
            dropped = true;
            continue;
        }
        if (may_hold_old_time(body, cutoff)) {
            if (const auto time = parser.object_time(body)) {
                const auto t = parse_record_time(*time);
                if (t && *t < cutoff) {
                    dropped = true;
                    continue;
                }
            }
        }
        if (body.size() == line.text.size() && line.end == LINE_END) {
            emit(std::string_view(body.data(), body.size() + line.end.size()));
        } else {
            emit(body);
            pieces.push_back(LINE_END);
        }
    }
    if (!dropped) return std::nullopt;
    return pieces;
}

}  // namespace tuner
