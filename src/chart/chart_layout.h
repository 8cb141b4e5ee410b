#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <QPointF>

#include "chart/chart_samples.h"
#include "chart/chart_view.h"

namespace tuner {

// Where one paint puts samples and values, in pixels (doubles, not yet truncated).
struct ChartMapping {
    PlotRect rect;
    std::size_t n = 0;
    std::pair<double, double> x_range{0.0, 1.0};
    std::pair<double, double> temp_range{0.0, 1.0};

    // Column of sample i; a single sample sits in the middle of the plot area.
    double xf(double i) const {
        if (n == 1) return rect.left() + rect.plot_w / 2.0;
        return rect.left() + rect.plot_w * (i - x_range.first) / (x_range.second - x_range.first);
    }
    double yf(double v, double vmin, double vmax) const { return _y_for(v, vmin, vmax, rect); }
};

enum class Curve { PV, SV, MV };

// Walks the samples in index order and gives each curve's points to
// sink(Curve, QPointF), one per sample that has the value. Where PV and SV come
// closer than 2 rows they are set 1 row above and below their middle, so that both
// stay visible. Every sample is mapped, visible or not; a point whose position is not
// finite (only possible with a non-finite range) is left out like a missing value.
template <class Sink>
void for_each_curve_point(const ChartSamples& samples, const ChartMapping& map, Sink&& sink) {
    const auto [tmin, tmax] = map.temp_range;
    const auto give = [&sink](Curve curve, double x, double y) {
        if (std::isfinite(x) && std::isfinite(y)) sink(curve, QPointF(x, y));
    };
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double x = map.xf(static_cast<double>(i));
        const double vp = samples.pv[i], vs = samples.sv[i], vm = samples.mv[i];
        const bool has_pv = !std::isnan(vp), has_sv = !std::isnan(vs);
        double yp = has_pv ? map.yf(vp, tmin, tmax) : 0.0;
        double ys = has_sv ? map.yf(vs, tmin, tmax) : 0.0;
        if (has_pv && has_sv && std::abs(yp - ys) < 2.0) {
            const double mid = (yp + ys) / 2.0;
            yp = mid - 1.0;
            ys = mid + 1.0;
        }
        if (has_pv) give(Curve::PV, x, yp);
        if (has_sv) give(Curve::SV, x, ys);
        if (!std::isnan(vm)) give(Curve::MV, x, map.yf(vm, 0.0, 100.0));
    }
}

// The three point lists of for_each_curve_point.
struct CurvePoints {
    std::vector<QPointF> pv, sv, mv;
};
CurvePoints map_curves(const ChartSamples& samples, const ChartMapping& map);

// Left scale, top to bottom: the temperatures of the five grid rows, one decimal.
std::array<std::string, 5> left_scale_texts(std::pair<double, double> temp_range);
// Right scale, top to bottom: "100%" .. "0%".
std::array<std::string, 5> right_scale_texts();
// Legend entries PV, SV, MV with the newest sample's values, or the bare names.
std::array<std::string, 3> legend_texts(const ChartSamples& samples);
// Samples whose times label the first and last visible columns. n must be at least 1.
std::pair<long long, long long> time_label_indices(std::pair<double, double> x_range, std::size_t n);

}  // namespace tuner
