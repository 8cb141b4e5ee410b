/*
 * Turns chart points into three parallel lists of doubles plus the PV/SV extremes, from which the
 * padded temperature range is made. Each point's values are looked up, read as numbers and dropped
 * if not finite; add_values then appends one entry to every list, NaN standing for a missing one.
 * finish hands the result over after the last point.
 */
#include "chart/chart_samples.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "base/numbers.h"

namespace tuner {

namespace {

// The pointer refers into `point`, so it must not outlive it.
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

// Returns a view into the same characters: "45%%" gives "45", while "45% " stays whole because it
// ends in a space.
std::string_view strip_percent(std::string_view text) {
    while (!text.empty() && text.back() == '%') text.remove_suffix(1);
    return text;
}

// The temporary text lives until the full expression ends, so the view of it stays valid
// throughout the call.
std::optional<double> paint_mv(const Map& point) { return paint_mv_text(point_text(point, "MV")); }

std::optional<double> paint_mv_text(std::string_view mv_text) {
    return finite(text_number(strip_percent(mv_text)));
}

ChartSamplesBuilder::ChartSamplesBuilder(std::size_t expected_points) {
    static std::atomic<std::uint64_t> conversions{0};
    // Incremented before use, so the first id is 1; the atomic keeps ids distinct across threads.
    s_.id = ++conversions;
    s_.pv.reserve(expected_points);
    s_.sv.reserve(expected_points);
    s_.mv.reserve(expected_points);
}

void ChartSamplesBuilder::add(const Map& point) {
    add_values(chart_number(point, "PV"), chart_number(point, "SV"), paint_mv(point));
}

void ChartSamplesBuilder::add_usual(std::optional<double> pv, std::optional<double> sv,
                                    std::optional<std::string_view> mv_text) {
    add_values(finite(pv), finite(sv), mv_text ? paint_mv_text(*mv_text) : std::nullopt);
}

// Moves the samples out, so the builder is not to be used afterwards.
ChartSamples ChartSamplesBuilder::finish() { return std::move(s_); }

void ChartSamplesBuilder::add_values(std::optional<double> pv, std::optional<double> sv,
                                     std::optional<double> mv) {
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    s_.pv.push_back(collect(pv));
    s_.sv.push_back(collect(sv));
    // MV bypasses collect because its percentages must not widen the temperature range.
    s_.mv.push_back(mv.value_or(none));
}

double ChartSamplesBuilder::collect(std::optional<double> temperature) {
    if (!temperature) return std::numeric_limits<double>::quiet_NaN();
    s_.temp_low = s_.temp_low ? std::min(*s_.temp_low, *temperature) : *temperature;
    s_.temp_high = s_.temp_high ? std::max(*s_.temp_high, *temperature) : *temperature;
    return *temperature;
}

ChartSamples convert_samples(const std::vector<Map>& points) {
    ChartSamplesBuilder builder(points.size());
    for (const Map& p : points) builder.add(p);
    return builder.finish();
}

std::pair<double, double> auto_temp_range(const ChartSamples& samples) {
    return padded_range(samples.temp_low, samples.temp_high);
}

std::pair<double, double> padded_range(std::optional<double> low, std::optional<double> high) {
    double lo = low.value_or(0.0);
    double hi = high.value_or(100.0);
    // Equal extremes of 25 become 25..26, then 24.9..26.1 with the padding; no extremes give
    // -10..110.
    if (hi - lo < 1e-6) hi = lo + 1.0;
    const double pad = 0.1 * (hi - lo);
    return {lo - pad, hi + pad};
}

}  // namespace tuner
