#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "chart/chart_samples.h"

namespace tuner {

// Room around the plot area for the scales, the legend and the time labels, in
// pixels. It is measured from the chart's fonts on the device painted on (see
// chart_margins), so that every hit, zoom and paint of one view uses the same figures.
struct ChartMargins {
    int left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const ChartMargins& o) const {
        return left == o.left && right == o.right && top == o.top && bottom == o.bottom;
    }
};

// Widget size, its margins and the plot area between them, in pixels; plot_w and
// plot_h may be zero or negative on a small widget.
struct PlotRect {
    int w = 0, h = 0;
    ChartMargins margins;
    int plot_w = 0, plot_h = 0;

    int left() const { return margins.left; }
    int top() const { return margins.top; }
    int bottom() const { return margins.top + plot_h; }  // the lowest grid row
};

// The integer nearest to `position`, an exact half going to the even neighbour,
// clamped into 0..n-1. n must be at least 1.
long long nearest_index(double position, std::size_t n);

// The view state of one chart apart from its widget: the explicit temperature range
// and the zoom window, with the range, hit and zoom/pan maths that read them. Index
// space runs over sample positions 0..n-1, temperatures are in the units of PV/SV.
struct ChartView {
    static PlotRect _plot_rect(int w, int h, const ChartMargins& m) {
        return {w, h, m, w - m.left - m.right, h - m.top - m.bottom};
    }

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
    // outside the plot area's columns (both edges included).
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
    return rect.top() + rect.plot_h * (1.0 - (v - vmin) / (vmax - vmin));
}

}  // namespace tuner
