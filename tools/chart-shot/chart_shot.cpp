// Writes a PNG of the curve chart showing a day of simulated history, for looking at
// the painting by eye: chart-shot OUT.png [width height]
#include <QApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>

#include "app/high_dpi.h"
#include "chart/curve_chart_widget.h"
#include "synthetic_history.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: chart-shot OUT.png [width height]\n");
        return 2;
    }
    tuner::enable_high_dpi_scaling();
    QApplication app(argc, argv);
    const int w = argc == 4 ? std::atoi(argv[2]) : 1280;
    const int h = argc == 4 ? std::atoi(argv[3]) : 640;
    if (w <= 0 || h <= 0 || w > 10000 || h > 10000) {
        std::fprintf(stderr, "chart-shot: width and height must lie in 1..10000\n");
        return 2;
    }
    tuner::CurveChartWidget chart;
    chart.resize(w, h);
    auto history = tuner::synthetic_history(86400);
    const auto n = static_cast<long long>(history.size());
    chart.set_data(std::move(history));
    chart.set_highlight(n - 7200, n - 1);  // the last two hours, as the preview marks them

    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    chart.render(&image);
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "chart-shot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
