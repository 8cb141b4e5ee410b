/*
 * Reads a chart point into a HoverReading, tests whether the cursor row is close to its values and
 * words the tooltip. Both later steps use that one reading, so a value missing from it neither
 * counts as near nor gets a line.
 */
#include "chart/chart_hover.h"

#include <cmath>

#include "base/integer.h"
#include "base/numbers.h"
#include "chart/chart_samples.h"

namespace tuner {

HoverReading read_hover_point(const Map& point) {
    HoverReading r;
    r.pv = chart_number(point, "PV");
    r.sv = chart_number(point, "SV");
    r.mv_text = std::string(trim_unicode_space(point_text(point, "MV")));
    r.mv = paint_mv_text(r.mv_text);
    r.time = point_text(point, "time");
    return r;
}

bool hover_is_near(const HoverReading& reading, double cursor_y, std::pair<double, double> temp_range,
                   const PlotRect& rect) {
    const auto near = [&](const std::optional<double>& v, double vmin, double vmax) {
        // The limit is inclusive: a value at row 100 is near for cursor rows 86 to 114.
        return v && std::abs(cursor_y - _y_for(*v, vmin, vmax, rect)) <= HOVER_DISTANCE;
    };
    const auto [tmin, tmax] = temp_range;
    return near(reading.pv, tmin, tmax) || near(reading.sv, tmin, tmax) || near(reading.mv, 0.0, 100.0);
}

std::string hover_tooltip(const HoverReading& reading) {
    std::string text;
    if (reading.pv) text += "PV: " + format_shortest(*reading.pv) + "\n";
    if (reading.sv) text += "SV: " + format_shortest(*reading.sv) + "\n";
    if (reading.mv) text += "MV: " + reading.mv_text + "\n";
    return text + "时间: " + reading.time;
}

}  // namespace tuner
