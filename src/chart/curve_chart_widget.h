#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QPoint>
#include <QWidget>

#include "base/map.h"
#include "chart/chart_painter.h"
#include "chart/chart_points.h"
#include "chart/chart_samples.h"
#include "chart/chart_view.h"

namespace tuner {

// PV and SV against a temperature axis on the left, MV against a fixed 0..100 % axis
// on the right, over the sample index. Chart points are maps with the members PV, SV
// (numbers), MV (text such as "45%") and time ("%Y-%m-%d %H:%M:%S"); any may be
// missing. Wheel zoom, drag pan and double-click reset can be switched off; the hover
// read-out (markers and a tooltip) always works. Window thread only.
class CurveChartWidget : public QWidget {
    Q_OBJECT

  public:
    explicit CurveChartWidget(QWidget* parent = nullptr);

    // Replaces the points (an empty list shows "暂无数据"), drops hover, highlight, zoom
    // and any drag; the explicit range and the zoom switch stay. Pass a fresh list with
    // std::move to hand it over without copying.
    void set_data(std::vector<Map> data);
    // The same for points shared with the caller. Handing over the very same points
    // again keeps their converted samples; null means no points.
    void set_data(std::shared_ptr<const ChartPoints> data);

    // Off: no wheel zoom, drag pan or double-click reset, and the zoom is dropped.
    void set_zoom_enabled(bool enabled);
    // Fixes the temperature axis to ymin..ymax when both are finite and ymax > ymin;
    // anything else returns it to the zoom window or the auto range.
    void set_y_range(std::optional<double> ymin, std::optional<double> ymax);
    // Highlights samples start_idx..end_idx (equal is one sample, indices beyond the
    // data are clamped when painted); a missing bound or end < start clears it.
    void set_highlight(std::optional<long long> start_idx, std::optional<long long> end_idx);
    // Zoom about the middle of the plot area, by 0.8 (in) or 1.25 (out); they work
    // whatever the zoom switch says.
    void zoom_in();
    void zoom_out();

    // Read-only state.
    const ChartPoints& points() const { return *_data; }
    std::optional<long long> hover_index() const { return _hover; }
    std::optional<std::pair<long long, long long>> highlight() const { return _hl; }
    // The explicit range (_y_min, _y_max) and the zoom window (_x0, _x1, _y0, _y1).
    const ChartView& view() const { return _view; }
    bool zoom_enabled() const { return _zoom_enabled; }
    bool dragging() const { return _dragging; }
    std::pair<double, double> visible_x_range() const { return _x_range(); }
    std::pair<double, double> visible_temp_range() const { return _temp_range(); }
    // The plot area as this widget's paint lays it out now, its margins measured with
    // the chart's fonts at the widget's DPI.
    PlotRect plot_rect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    const ChartSamples& _samples() const;
    std::pair<double, double> _x_range() const { return _view._x_range(_data->size()); }
    std::pair<double, double> _temp_range() const { return _view._temp_range(_samples()); }
    void _reset_zoom();
    void _zoom_at(double px, double py, double factor);
    void _zoom_center(double factor);
    void _pan_by(double dx, double dy);
    void _update_hover(QPoint pos, QPoint global_pos);

    std::shared_ptr<const ChartPoints> _data;
    mutable std::optional<ChartSamples> _converted;  // of _data, made on first use
    std::optional<long long> _hover;
    std::optional<std::pair<long long, long long>> _hl;
    ChartView _view;
    bool _dragging = false;
    std::optional<QPoint> _drag_start;  // cursor at the previous drag step
    bool _zoom_enabled = true;
    ChartPaintCache _paint_cache;
};

}  // namespace tuner
