/*
 * Computes what the chart shows from its samples and ranges: curve points in pixels, scale and
 * legend texts, and the samples that label the time axis. Nothing is painted here; the results go
 * back to the caller as plain values.
 */
#include "chart/chart_layout.h"

#include <cmath>

#include "base/numbers.h"

namespace tuner {

namespace {

double grid_fraction(int g) { return g / 4.0; }

}  // namespace

CurvePoints map_curves(const ChartSamples& samples, const ChartMapping& map) {
    CurvePoints c;
    for (auto* list : {&c.pv, &c.sv, &c.mv}) list->reserve(samples.size());
    for_each_curve_point(samples, map, [&c](Curve curve, const QPointF& p) {
        (curve == Curve::PV ? c.pv : curve == Curve::SV ? c.sv : c.mv).push_back(p);
    });
    return c;
}

std::array<std::string, 5> left_scale_texts(std::pair<double, double> temp_range) {
    const auto [tmin, tmax] = temp_range;
    std::array<std::string, 5> texts;
    // Row 0 is the top, so values fall as g grows: the range 20 to 100 gives 100.0, 80.0, 60.0,
    // 40.0, 20.0.
    for (int g = 0; g < 5; ++g) texts[g] = format_fixed(tmax - grid_fraction(g) * (tmax - tmin), 1);
    return texts;
}

std::array<std::string, 5> right_scale_texts() {
    std::array<std::string, 5> texts;
    for (int g = 0; g < 5; ++g) texts[g] = format_fixed(100.0 - grid_fraction(g) * 100.0, 0) + "%";
    return texts;
}

std::array<std::string, 3> legend_texts(const ChartSamples& samples) {
    std::array<std::string, 3> texts{"PV", "SV", "MV"};
    // Without this return, size() - 1 would wrap round for an empty chart.
    if (samples.size() == 0) return texts;
    const std::size_t last = samples.size() - 1;
    // Only the newest sample counts: a NaN there leaves the bare name, even if older samples have
    // a value.
    if (!std::isnan(samples.pv[last])) texts[0] += " " + format_fixed(samples.pv[last], 1);
    if (!std::isnan(samples.sv[last])) texts[1] += " " + format_fixed(samples.sv[last], 1);
    if (!std::isnan(samples.mv[last])) texts[2] += " " + format_fixed(samples.mv[last], 0) + "%";
    return texts;
}

std::pair<long long, long long> time_label_indices(std::pair<double, double> x_range, std::size_t n) {
    return {nearest_index(x_range.first, n), nearest_index(x_range.second, n)};
}

}  // namespace tuner
