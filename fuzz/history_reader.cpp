// A history file's whole text through the reader, as the AI flow reads it. The reader
// takes the members the preview needs straight from each line, by a shorter road for
// lines in the form the program writes; every record it keeps must be one the full
// grammar reads as an object, and those members must say what that object holds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "history/history_day.h"
#include "history/history_text.h"
#include "history/json_line.h"

namespace {

using tuner::Map;
using tuner::RecordFields;

void check(bool ok) {
    if (!ok) std::abort();
}

void check_number(const Map& record, const char* key, RecordFields::Form form, double value) {
    const auto expected = !record.contains(key)      ? RecordFields::Form::absent
                          : !record[key].is_number() ? RecordFields::Form::other
                                                     : RecordFields::Form::usual;
    check(form == expected);
    if (form != RecordFields::Form::usual) return;
    const double read = record[key].get<double>();
    check(value == read && std::signbit(value) == std::signbit(read));
}

void check_fields(std::string_view line, const Map& record, const RecordFields& f) {
    check_number(record, "PV", f.pv, f.pv_value);
    check_number(record, "SV", f.sv, f.sv_value);
    if (!record.contains("MV"))
        check(f.mv == RecordFields::Form::absent);
    else if (f.mv == RecordFields::Form::usual)
        check(record["MV"].is_string() && f.mv_text == record["MV"].get<std::string>());
    else  // a text is left to the record only when it holds an escape
        check(!record["MV"].is_string() || line.find('\\') != std::string_view::npos);
    check(f.time == (record.contains("time") ? tuner::_parse_time(record["time"]) : std::nullopt));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const tuner::HistoryDay day{std::string(text)};
    tuner::JsonLineParser parser;
    for (std::size_t i = 0; i < day.size(); ++i) {
        const auto record = parser.parse(day.line(i));
        check(record && record->is_object());
        check_fields(day.line(i), *record, day.fields(i));
    }
    // A single line with nothing around it to trim: kept exactly when the full grammar
    // reads it as an object within the size bound.
    if (!text.empty() && text.front() == '{' && text.back() == '}' &&
        text.find_first_of("\r\n") == std::string_view::npos) {
        const auto whole = parser.parse(text);
        const bool kept = text.size() <= tuner::MAX_RECORD_LINE_BYTES && whole && whole->is_object();
        check(day.size() == (kept ? 1u : 0u));
    }
    return 0;
}
