/*
 * Keeps a chart's visible window and converts between pixels, sample positions and temperatures.
 * Zooming and panning both start from the ranges in force, compute new bounds and store all four,
 * so the first zoom turns the full index range and the auto temperature range into a fixed window.
 * An explicit temperature range outranks the stored window, so while one is set, zooming and
 * panning change only the visible index range.
 */
#include "chart/chart_view.h"

#include <algorithm>
#include <cmath>

namespace tuner {

namespace {

// The last sample position, 60 for 61 samples. Fewer than two samples get 1, so the index axis
// still has a width to divide by.
double full_max(std::size_t n) { return n >= 2 ? static_cast<double>(n - 1) : 1.0; }

bool both_rising(const std::optional<double>& lo, const std::optional<double>& hi) {
    return lo && hi && *hi > *lo;
}

}  // namespace

long long nearest_index(double position, std::size_t n) {
    const double last = static_cast<double>(n - 1);
    // nearbyint rounds halves to even in the default rounding mode; clamping first
    // keeps the conversion to an integer defined.
    const double nearest = std::nearbyint(std::clamp(position, 0.0, last));
    // A NaN position passes through the clamp and the rounding unchanged and has no integer value,
    // so it is mapped to index 0.
    return static_cast<long long>(std::isnan(nearest) ? 0.0 : nearest);
}

void ChartView::set_y_range(std::optional<double> ymin, std::optional<double> ymax) {
    if (ymin && ymax && std::isfinite(*ymin) && std::isfinite(*ymax) && *ymax > *ymin) {
        _y_min = ymin;
        _y_max = ymax;
    } else {
        _y_min = _y_max = std::nullopt;
    }
}

std::pair<double, double> ChartView::_x_range(std::size_t n) const {
    if (n == 0) return {0.0, 1.0};
    if (both_rising(_x0, _x1)) return {*_x0, *_x1};
    return {0.0, full_max(n)};
}

std::pair<double, double> ChartView::_temp_range(const ChartSamples& samples) const {
    if (both_rising(_y_min, _y_max)) return {*_y_min, *_y_max};
    if (both_rising(_y0, _y1)) return {*_y0, *_y1};
    return auto_temp_range(samples);
}

std::optional<long long> ChartView::_index_at_x(double x, std::size_t n, const PlotRect& rect) const {
    if (n == 0 || rect.plot_w <= 0 || x < rect.left() || x > rect.left() + rect.plot_w) return std::nullopt;
    const auto [x0, x1] = _x_range(n);
    // Over the range 0..10 on a 500 px wide plot area, a column 130 px from its left edge is
    // position 2.6, so sample 3.
    return nearest_index(x0 + (x - rect.left()) / rect.plot_w * (x1 - x0), n);
}

bool ChartView::_zoom_at(double px, double py, double factor, const ChartSamples& samples,
                         const PlotRect& rect) {
    if (rect.plot_w <= 0 || rect.plot_h <= 0) return false;
    const double top = full_max(samples.size());
    const auto [x0, x1] = _x_range(samples.size());
    const auto [tmin, tmax] = _temp_range(samples);

    // The point under (px, py) keeps its place on screen. With a window of 0..100, cx = 25 and
    // factor 0.8 the new window is 5..85, and 25 still lies a quarter of the way along.
    const double cx = x0 + (px - rect.left()) / rect.plot_w * (x1 - x0);
    const double cy = tmin + (1.0 - (py - rect.top()) / rect.plot_h) * (tmax - tmin);
    double nx0 = std::clamp(cx - (cx - x0) * factor, 0.0, top);
    double nx1 = std::clamp(cx + (x1 - cx) * factor, 0.0, top);
    double ny0 = cy - (cy - tmin) * factor;
    double ny1 = cy + (tmax - cy) * factor;
    // Without a least width the window could collapse, fail both_rising and be ignored in favour
    // of the full or auto range.
    if (nx1 - nx0 < 1e-6) nx1 = nx0 + 1e-6;
    if (ny1 - ny0 < 1e-6) ny1 = ny0 + 1e-6;
    _x0 = nx0, _x1 = nx1, _y0 = ny0, _y1 = ny1;
    return true;
}

bool ChartView::_pan_by(double dx, double dy, const ChartSamples& samples, const PlotRect& rect) {
    if (rect.plot_w <= 0 || rect.plot_h <= 0) return false;
    const double top = full_max(samples.size());
    const auto [x0, x1] = _x_range(samples.size());
    const auto [tmin, tmax] = _temp_range(samples);
    const double span_x = x1 - x0;
    const double span_y = tmax - tmin;

    double nx0 = x0 - dx / rect.plot_w * span_x;
    double nx1 = nx0 + span_x;
    // At either end the window is shifted back whole, not cut: 10..30 moved down by 15 would be
    // -5..15 and becomes 0..20, so panning does not change the zoom.
    if (nx0 < 0) nx0 = 0, nx1 = span_x;
    if (nx1 > top) nx1 = top, nx0 = top - span_x;
    // Pixel rows grow downwards, so a drag down raises the temperatures shown: 40 px on a 200 px
    // high plot area with a span of 50 adds 10 to both bounds.
    double ny0 = tmin + dy / rect.plot_h * span_y;
    double ny1 = ny0 + span_y;
    if (ny1 - ny0 < 1e-6) ny0 -= 0.5, ny1 += 0.5;
    _x0 = nx0, _x1 = nx1, _y0 = ny0, _y1 = ny1;
    return true;
}

}  // namespace tuner
