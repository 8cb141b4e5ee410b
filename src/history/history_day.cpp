/*
 * Splits the text into lines once and keeps, for each accepted line, a view and its decoded
 * fields. Full maps are parsed anew from those views on every request and not cached, so a caller
 * that needs one twice should hold on to it.
 */
#include "history/history_day.h"

#include "history/history_text.h"
#include "history/json_line.h"
#include "history/text_lines.h"

namespace tuner {
namespace {

// Every kept line parsed as an object when it was read.
Map parse_record(JsonLineParser& parser, std::string_view line) {
    return parser.parse(line).value_or(Map::object());
}

}  // namespace

HistoryDay::HistoryDay(std::string text) : text_(std::make_unique<const std::string>(std::move(text))) {
    // Records are about 130 bytes; a rough count saves most of the regrowth.
    records_.reserve(text_->size() / 128);
    JsonLineParser parser;
    LineCursor cursor(*text_);
    TextLine line;
    while (cursor.next(line)) {
        const std::string_view body = trim_line(line.text);
        if (!may_be_record_object(body)) continue;
        // A skipped line takes no index: a record, a blank line and a record become records 0 and
        // 1.
        if (auto fields = parser.record_fields(body)) records_.push_back({body, *fields});
    }
}

Map HistoryDay::record(std::size_t i) const {
    JsonLineParser parser;
    return parse_record(parser, line(i));
}

std::vector<Map> HistoryDay::records() const {
    std::vector<Map> out;
    out.reserve(size());
    JsonLineParser parser;
    for (const auto& r : records_) out.push_back(parse_record(parser, r.line));
    return out;
}

std::vector<Map> HistoryDay::records(const std::vector<std::size_t>& positions) const {
    std::vector<Map> out;
    out.reserve(positions.size());
    JsonLineParser parser;
    // Each position must be below size(); a repeated one yields its record again.
    for (const std::size_t i : positions) out.push_back(parse_record(parser, line(i)));
    return out;
}

}  // namespace tuner
