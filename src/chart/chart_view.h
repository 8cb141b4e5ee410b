#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "chart/chart_samples.h"

namespace tuner {

// Widget size and plot area in pixels; plot_w and plot_h may be zero or negative
// on a small widget.
struct PlotRect {
    int w = 0, h = 0;
    int plot_w = 0, plot_h = 0;
};

// The integer nearest to `position`, an exact half going to the even neighbour,
// clamped into 0..n-1. n must be at least 1.
long long nearest_index(double position, std::size_t n);

// The view state of one chart apart from its widget: the explicit temperature range
// and the zoom window, with the range, hit and zoom/pan maths that read them. Index
// space runs over sample positions 0..n-1, temperatures are in the units of PV/SV.
struct ChartView {
    // Margins around the plot area, in pixels.
    static constexpr int ML = 44, MR = 44, MT = 24, MB = 22;
    static PlotRect _plot_rect(int w, int h) { return {w, h, w - ML - MR, h - MT - MB}; }

    std::optional<double> _y_min, _y_max;      // explicit temperature range
    std::optional<double> _x0, _x1, _y0, _y1;  // zoom window, all four set or none

    // Stores the explicit range when both bounds are finite and ymax > ymin, otherwise
    // clears it. An infinite bound would put every curve at an infinite row.
    void set_y_range(std::optional<double> ymin, std::optional<double> ymax);

    void _reset_zoom() { _x0 = _x1 = _y0 = _y1 = std::nullopt; }

    // Visible index range: the zoom window, else 0..n-1 (0..1 for fewer than 2 points).
    std::pair<double, double> _x_range(std::size_t n) const;

    // Temperature range: the explicit range, else the zoom window, else the auto range.
    std::pair<double, double> _temp_range(const ChartSamples& samples) const;

    // The sample under pixel column x; none without points, without a plot area or
    // outside columns ML..ML+plot_w (both edges included).
    std::optional<long long> _index_at_x(double x, std::size_t n, const PlotRect& rect) const;

    // Scales the window about the pixel point (px, py) by `factor` (below 1 zooms in).
    // The index window is clamped into the full range, the temperature window is not.
    // False, with nothing changed, when the plot area is empty.
    bool _zoom_at(double px, double py, double factor, const ChartSamples& samples, const PlotRect& rect);

    // Moves the window with a drag of (dx, dy) pixels, keeping its spans; the index
    // window is held inside the full range. False when the plot area is empty.
    bool _pan_by(double dx, double dy, const ChartSamples& samples, const PlotRect& rect);
};

// The row of value v on an axis from vmin (bottom edge of the plot area) to vmax
// (top edge); values outside the range land outside the plot area.
inline double _y_for(double v, double vmin, double vmax, const PlotRect& rect) {
    return ChartView::MT + rect.plot_h * (1.0 - (v - vmin) / (vmax - vmin));
}

}  // namespace tuner
