#pragma once

#include <QWidget>

#include "chart/trace_chart.h"

namespace tuner {

// A TraceChart as a widget: small by itself, it takes whatever room its layout gives
// it. Window thread only.
class TraceChartWidget : public QWidget {
    Q_OBJECT

  public:
    explicit TraceChartWidget(TraceChart chart, QWidget* parent = nullptr);

    const TraceChart& chart() const { return chart_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TraceChart chart_;
};

}  // namespace tuner
