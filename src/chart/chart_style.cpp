/*
 * Fills the area, then frames it one pixel smaller, since drawRect's outline reaches one pixel
 * past its size.
 */
#include "chart/chart_style.h"

#include <QPainter>

namespace tuner {

void draw_chart_background(QPainter& painter, int w, int h) {
    painter.fillRect(QRect(0, 0, w, h), chart_colours::BACKGROUND);
    painter.setPen(QPen(chart_colours::FRAME, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(0, 0, w - 1, h - 1));
}

}  // namespace tuner
