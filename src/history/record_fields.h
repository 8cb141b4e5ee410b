#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "history/record_time.h"

namespace tuner {

// The top-level members of a record line that the preview reads, taken from the
// line without building the record. Of a repeated member the last one counts, as in
// the record itself.
struct RecordFields {
    // How a member stands in the line: missing, in the form the program writes, or
    // in any other form (whose reader then turns to the record itself).
    enum class Form : std::uint8_t { absent, usual, other };

    // PV and SV are usual as JSON numbers; the value is the number as a double, as
    // the record's value would give it.
    Form pv = Form::absent, sv = Form::absent;
    double pv_value = 0.0, sv_value = 0.0;
    // MV is usual as a text without escapes; the view points into the line.
    Form mv = Form::absent;
    std::string_view mv_text;
    // The `time` member as _parse_time reads it: none when it is missing, not a text
    // or not a time.
    std::optional<LocalDateTime> time;
};

}  // namespace tuner
