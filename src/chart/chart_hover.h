#pragma once

#include <optional>
#include <string>
#include <utility>

#include "base/map.h"
#include "chart/chart_view.h"

namespace tuner {

// How close, in pixel rows, the cursor must come to a value for the hover read-out.
inline constexpr double HOVER_DISTANCE = 14.0;

// One chart point as the hover read-out sees it: MV is trimmed of white space before
// its trailing "%"s go, and the trimmed text, "%" included, is what it shows.
struct HoverReading {
    std::optional<double> pv, sv, mv;
    std::string mv_text;
    std::string time;
};

HoverReading read_hover_point(const Map& point);

// True when PV or SV (on the temperature range) or MV (on 0..100) has a row within
// HOVER_DISTANCE of the cursor row. Rows are the exact value rows.
bool hover_is_near(const HoverReading& reading, double cursor_y, std::pair<double, double> temp_range,
                   const PlotRect& rect);

// The tooltip lines "PV: ..", "SV: ..", "MV: ..", "时间: .." joined by line feeds;
// value lines only where the value exists, the time line always.
std::string hover_tooltip(const HoverReading& reading);

}  // namespace tuner
