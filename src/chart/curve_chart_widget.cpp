/*
 * Shows a chart in a widget and turns mouse input into hover, zoom and pan. The points are
 * converted on first need and the result is kept until other points are set; the range maths is
 * left to the view state, the drawing to paint_chart. Handlers change the state and then call
 * update(), and the next paint event gathers points, samples, hover, highlight and ranges into one
 * scene. While a drag is on, mouse moves pan; otherwise they look for a point to hover.
 */
#include "chart/curve_chart_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include "chart/chart_export_menu.h"
#include "chart/chart_hover.h"
#include "chart/chart_painter.h"
#include "chart/chart_texts.h"

namespace tuner {

// Starts with an empty list rather than a null pointer, so _data can be dereferenced without a
// check.
CurveChartWidget::CurveChartWidget(QWidget* parent)
    : QWidget(parent), _data(std::make_shared<const ChartPointList>(std::vector<Map>())) {
    setMinimumHeight(140);
    setMouseTracking(true);
    new ChartExportMenu(this);
}

void CurveChartWidget::set_data(std::vector<Map> data) {
    set_data(std::make_shared<const ChartPointList>(std::move(data)));
}

void CurveChartWidget::set_data(std::shared_ptr<const ChartPoints> data) {
    if (!data) data = std::make_shared<const ChartPointList>(std::vector<Map>());
    // Points do not change once handed over, so the same object keeps its converted samples.
    // Hover, highlight and zoom are cleared in either case.
    if (data != _data) _converted.reset();
    _data = std::move(data);
    _hover.reset();
    _hl.reset();
    _reset_zoom();
    update();
}

void CurveChartWidget::set_zoom_enabled(bool enabled) {
    _zoom_enabled = enabled;
    // This also ends a drag in progress, so that further moves go back to hovering instead of
    // panning.
    if (!enabled) _reset_zoom();
    update();
}

void CurveChartWidget::set_y_range(std::optional<double> ymin, std::optional<double> ymax) {
    _view.set_y_range(ymin, ymax);
    update();
}

void CurveChartWidget::set_highlight(std::optional<long long> start_idx, std::optional<long long> end_idx) {
    // Equal indices are accepted and mark a single sample; a missing or reversed bound clears the
    // highlight.
    if (start_idx && end_idx && *end_idx >= *start_idx)
        _hl = std::make_pair(*start_idx, *end_idx);
    else
        _hl.reset();
    update();
}

// The factors are reciprocal, 0.8 * 1.25 = 1, so zooming out undoes one zoom in, unless the index
// window was clamped at an end of the data.
void CurveChartWidget::zoom_in() { _zoom_center(0.8); }

void CurveChartWidget::zoom_out() { _zoom_center(1.25); }

// Converts on first use, so points that are replaced before anything reads them cost no
// conversion.
const ChartSamples& CurveChartWidget::_samples() const {
    if (!_converted) _converted = _data->convert();
    return *_converted;
}

// Measured on the widget itself, as a paint is, so that mouse positions are read against the plot
// area on screen.
PlotRect CurveChartWidget::plot_rect() const {
    return ChartView::_plot_rect(width(), height(),
                                 chart_margins(measure_margin_texts(*this, _temp_range())));
}

void CurveChartWidget::_reset_zoom() {
    _view._reset_zoom();
    _dragging = false;
    _drag_start.reset();
}

void CurveChartWidget::_zoom_at(double px, double py, double factor) {
    // The hover goes only when the window really changed, since another sample may then lie under
    // the pointer.
    if (_view._zoom_at(px, py, factor, _samples(), plot_rect())) _hover.reset();
}

void CurveChartWidget::_zoom_center(double factor) {
    const PlotRect rect = plot_rect();
    // The view's own zoom checks just the plot area, so the test for having points has to be made
    // here.
    if (_data->size() == 0 || rect.plot_w <= 0 || rect.plot_h <= 0) return;
    _zoom_at(rect.left() + rect.plot_w / 2.0, rect.top() + rect.plot_h / 2.0, factor);
    update();
}

void CurveChartWidget::_pan_by(double dx, double dy) { _view._pan_by(dx, dy, _samples(), plot_rect()); }

void CurveChartWidget::_update_hover(QPoint pos, QPoint global_pos) {
    // Cleared first, so that each early return below leaves no hover markers behind.
    _hover.reset();
    const PlotRect rect = plot_rect();  // measured once a move: its texts cost more than the maths
    const auto idx = _view._index_at_x(pos.x(), _data->size(), rect);
    if (!idx) return;
    const HoverReading reading = read_hover_point(_data->point(static_cast<std::size_t>(*idx)));
    if (!hover_is_near(reading, pos.y(), _temp_range(), rect)) return;
    _hover = idx;
    QToolTip::showText(global_pos, QString::fromStdString(hover_tooltip(reading)), this);
}

void CurveChartWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The scene refers to the points and samples without owning them, so it must not outlive this
    // call.
    const ChartScene scene{*_data, _samples(), _hover, _hl, _x_range(), _temp_range()};
    paint_chart(painter, width(), height(), scene, _paint_cache);
}

void CurveChartWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_zoom_enabled || _data->size() == 0) return;
    _dragging = true;
    _drag_start = event->pos();
    setCursor(Qt::ClosedHandCursor);
}

void CurveChartWidget::mouseReleaseEvent(QMouseEvent* event) {
    // The zoom setting is not tested here: a drag must end and the cursor be restored even if
    // zooming was switched off while the button was down.
    if (event->button() != Qt::LeftButton) return;
    _dragging = false;
    _drag_start.reset();
    unsetCursor();
}

void CurveChartWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_zoom_enabled) return;
    // Qt delivers the second press of a double click here instead of to mousePressEvent, so it
    // starts no drag.
    _reset_zoom();
    update();
}

void CurveChartWidget::wheelEvent(QWheelEvent* event) {
    if (!_zoom_enabled || _data->size() == 0) return;
    // Only the direction counts, one step per event; a purely horizontal scroll zooms out.
    const double factor = event->angleDelta().y() > 0 ? 0.8 : 1.25;
    _zoom_at(event->position().x(), event->position().y(), factor);
    // Accepting the event keeps it from also scrolling a parent widget.
    event->accept();
    update();
}

void CurveChartWidget::mouseMoveEvent(QMouseEvent* event) {
    if (_dragging) {
        const QPoint from = _drag_start.value_or(event->pos());
        _pan_by(event->pos().x() - from.x(), event->pos().y() - from.y());
        // Moving the start along makes each step relative to the last one, as the window already
        // holds the earlier steps. Moves to 10 px and then 25 px from the press pan by 10 and 15;
        // measured from the press they would add up to 35.
        _drag_start = event->pos();
    } else {
        _update_hover(event->pos(), event->globalPos());
    }
    update();
}

void CurveChartWidget::leaveEvent(QEvent*) {
    // No more moves arrive once the pointer is outside, so the markers would otherwise stay at the
    // last hovered sample.
    _hover.reset();
    update();
}

}  // namespace tuner
