#include "chart/trace_chart_widget.h"

#include <QPainter>

namespace tuner {

TraceChartWidget::TraceChartWidget(TraceChart chart, QWidget* parent)
    : QWidget(parent), chart_(std::move(chart)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Small enough for the room left under a message box's text, which a box that wraps its
// text takes from the hints; larger wherever given.
QSize TraceChartWidget::sizeHint() const { return minimumSizeHint(); }
QSize TraceChartWidget::minimumSizeHint() const { return QSize(100, 60); }

void TraceChartWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_trace_chart(painter, width(), height(), chart_);
}

}  // namespace tuner
