#include "history/history_text.h"

#include "history/file_io.h"
#include "history/json_line.h"
#include "history/text_lines.h"

namespace tuner {
namespace {

std::optional<LocalDateTime> line_time(std::string_view body, JsonLineParser& parser) {
    if (!may_be_record_object(body)) return std::nullopt;
    const auto time = parser.object_time(body);
    return time ? parse_record_time(*time) : std::nullopt;
}

void add_time(TrimFacts& facts, const std::optional<LocalDateTime>& t) {
    if (t && (!facts.oldest || *t < *facts.oldest)) facts.oldest = t;
}

}  // namespace

bool may_be_record_object(std::string_view body) {
    return !body.empty() && body.front() == '{' && body.size() <= MAX_RECORD_LINE_BYTES;
}

void TrimFacts::merge(const TrimFacts& other) {
    has_blank = has_blank || other.has_blank;
    add_time(*this, other.oldest);
}

std::optional<LocalDateTime> record_line_time(std::string_view body) {
    JsonLineParser parser;
    return line_time(body, parser);
}

TrimFacts trim_facts(std::string_view text) {
    TrimFacts facts;
    JsonLineParser parser;
    LineCursor cursor(text);
    TextLine line;
    while (cursor.next(line)) {
        const std::string_view body = trim_line(line.text);
        if (body.empty())
            facts.has_blank = true;
        else
            add_time(facts, line_time(body, parser));
    }
    return facts;
}

bool rewrite_due(const TrimFacts& facts, const LocalDateTime& cutoff) {
    return facts.has_blank || (facts.oldest && seconds_between(*facts.oldest, cutoff) >= TRIM_SLACK_SECONDS);
}

TrimResult trim_history_text(std::string_view text, const LocalDateTime& cutoff) {
    // One pass gathers both the facts of the text as it is and the content (with
    // its facts) that a rewrite would leave; which one counts is known at the end.
    TrimFacts before, after;
    std::vector<std::string_view> pieces;
    // Extends the last piece when the kept line follows it directly in `text`, so
    // that an already clean file goes out as one piece.
    const auto emit = [&pieces](std::string_view s) {
        if (!pieces.empty() && pieces.back().data() + pieces.back().size() == s.data())
            pieces.back() = std::string_view(pieces.back().data(), pieces.back().size() + s.size());
        else
            pieces.push_back(s);
    };
    JsonLineParser parser;
    LineCursor cursor(text);
    TextLine line;
    while (cursor.next(line)) {
        const std::string_view body = trim_line(line.text);
        if (body.empty()) {
            before.has_blank = true;
            continue;
        }
        const auto t = line_time(body, parser);
        add_time(before, t);
        if (t && *t < cutoff) continue;
        add_time(after, t);
        if (body.size() == line.text.size() && line.end == LINE_END) {
            emit(std::string_view(body.data(), body.size() + line.end.size()));
        } else {
            emit(body);
            pieces.push_back(LINE_END);
        }
    }
    if (!rewrite_due(before, cutoff)) return {std::nullopt, before};
    return {std::move(pieces), after};
}

}  // namespace tuner
