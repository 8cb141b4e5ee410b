#include "chart/chart_samples.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "base/numbers.h"

namespace tuner {

namespace {

const Map* member(const Map& point, const char* key) {
    if (!point.is_object()) return nullptr;
    const auto it = point.find(key);
    return it == point.end() ? nullptr : &*it;
}

std::optional<double> finite(std::optional<double> v) {
    if (v && std::isfinite(*v)) return v;
    return std::nullopt;
}

}  // namespace

std::optional<double> chart_number(const Map& point, const char* key) {
    const Map* value = member(point, key);
    return value ? finite(_num(*value)) : std::nullopt;
}

std::string point_text(const Map& point, const char* key) {
    const Map* value = member(point, key);
    if (!value) return {};
    if (value->is_string()) return value->get<std::string>();
    if (value->is_boolean()) return value->get<bool>() ? "true" : "false";
    if (value->is_number_integer()) return value->dump();
    if (value->is_number_float()) return format_shortest(value->get<double>());
    return {};
}

std::string strip_percent(std::string text) {
    while (!text.empty() && text.back() == '%') text.pop_back();
    return text;
}

std::optional<double> paint_mv(const Map& point) {
    return finite(_num(Map(strip_percent(point_text(point, "MV")))));
}

ChartSamples convert_samples(const std::vector<Map>& points) {
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    static std::atomic<std::uint64_t> conversions{0};
    ChartSamples s;
    s.id = ++conversions;
    s.pv.reserve(points.size());
    s.sv.reserve(points.size());
    s.mv.reserve(points.size());
    const auto collect = [&s](std::optional<double> v) {
        if (!v) return none;
        s.temp_low = s.temp_low ? std::min(*s.temp_low, *v) : *v;
        s.temp_high = s.temp_high ? std::max(*s.temp_high, *v) : *v;
        return *v;
    };
    for (const Map& p : points) {
        s.pv.push_back(collect(chart_number(p, "PV")));
        s.sv.push_back(collect(chart_number(p, "SV")));
        s.mv.push_back(paint_mv(p).value_or(none));
    }
    return s;
}

std::pair<double, double> auto_temp_range(const ChartSamples& samples) {
    double lo = samples.temp_low.value_or(0.0);
    double hi = samples.temp_high.value_or(100.0);
    if (hi - lo < 1e-6) hi = lo + 1.0;
    const double pad = 0.1 * (hi - lo);
    return {lo - pad, hi + pad};
}

}  // namespace tuner
