// The preview chart holds up to a day of one-second history and repaints on every
// mouse move. Targets: a full repaint of 86,400 x 3 samples into 1280 x 640 after the
// view changed (every sample mapped and reduced again) within 8 ms (median), at least
// 250 times faster than the per-sample reference drawing measured in the same run,
// and one repaint per hover move.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "chart/chart_layout.h"
#include "chart/chart_painter.h"
#include "chart/chart_samples.h"
#include "chart/chart_texts.h"
#include "chart/chart_view.h"
#include "chart/curve_chart_widget.h"
#include "synthetic_history.h"

namespace {

constexpr int W = 1280, H = 640;
constexpr std::size_t DAY = 86400;

struct Day {
    std::shared_ptr<const tuner::ChartPointList> points =
        std::make_shared<const tuner::ChartPointList>(tuner::synthetic_history(DAY));
    tuner::ChartSamples samples = points->convert();
    tuner::ChartView view;

    tuner::ChartScene scene() const {
        const auto n = static_cast<long long>(DAY);
        return {*points,
                samples,
                std::nullopt,
                std::make_pair(n - 7200, n - 1),
                view._x_range(DAY),
                view._temp_range(samples)};
    }
};

const Day& day() {
    static const Day d;
    return d;
}

// W x H logical pixels of `scale` device pixels each.
QImage canvas(double scale = 1.0) {
    QImage image(qRound(W * scale), qRound(H * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    return image;
}

// The display's scaling, in percent, that a paint benchmark takes as its argument: Qt
// scales by 1.5 at 150 %, where the crowded markers are composed at 2 and drawn
// scaled down.
QImage scaled_canvas(const benchmark::State& state) { return canvas(state.range(0) / 100.0); }

// A repaint with the view unchanged (hover, highlight, exposure): the reduced curves
// come from the cache the widget keeps.
void BM_PaintReduced(benchmark::State& state) {
    const auto scene = day().scene();
    QImage image = scaled_canvas(state);
    tuner::ChartPaintCache cache;
    for (auto _ : state) {
        QPainter painter(&image);
        tuner::paint_chart(painter, W, H, scene, cache);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    // What the three curves were reduced to.
    double markers = 0, crowded = 0, spans = 0, lines = 0, tiles = 0;
    for (const auto& layer : cache.layers) tiles += static_cast<double>(layer.tiles.size());
    for (const auto& curve : cache.curves) {
        markers += static_cast<double>(curve.markers.size());
        for (const auto& m : curve.markers) crowded += m.lone ? 0 : 1;
        spans += static_cast<double>(curve.spans.size());
        lines += static_cast<double>(curve.lines.size());
    }
    state.counters["markers"] = markers;
    state.counters["crowded_markers"] = crowded;
    state.counters["spans"] = spans;
    state.counters["lines"] = lines;
    state.counters["layer_tiles"] = tiles;
}
BENCHMARK(BM_PaintReduced)
    ->Arg(100)
    ->Arg(150)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// A repaint after the view moved (zoom, pan, resize): every paint maps and reduces all
// samples again. The two windows alternate so that the cache never matches.
void BM_PaintReducedViewChanged(benchmark::State& state) {
    auto scene = day().scene();
    const auto full = scene.x_range;
    const std::pair<double, double> shifted{full.first + 0.5, full.second};
    QImage image = scaled_canvas(state);
    tuner::ChartPaintCache cache;
    bool flip = false;
    for (auto _ : state) {
        scene.x_range = (flip = !flip) ? shifted : full;
        QPainter painter(&image);
        tuner::paint_chart(painter, W, H, scene, cache);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintReducedViewChanged)
    ->Arg(100)
    ->Arg(150)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The part of a view change before any drawing: mapping every sample and reducing
// the three curves.
void BM_ReduceCurves(benchmark::State& state) {
    const auto scene = day().scene();
    const tuner::PlotRect rect = tuner::chart_texts(canvas(), W, H, scene).rect;
    const tuner::ChartMapping map{rect, DAY, scene.x_range, scene.temp_range};
    std::array<tuner::ReducedCurve, 3> curves;  // kept between paints, as the widget does
    for (auto _ : state) {
        tuner::CurveReducer reducers[] = {{W, H, nullptr, std::move(curves[0])},
                                          {W, H, nullptr, std::move(curves[1])},
                                          {W, H, nullptr, std::move(curves[2])}};
        tuner::for_each_curve_point(day().samples, map, [&reducers](tuner::Curve curve, const QPointF& p) {
            reducers[static_cast<int>(curve)].add(p);
        });
        for (int k = 0; k < 3; ++k) curves[k] = reducers[k].finish();
        benchmark::DoNotOptimize(curves.data());
    }
}
BENCHMARK(BM_ReduceCurves)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_PaintReference(benchmark::State& state) {
    const auto scene = day().scene();
    QImage image = canvas();
    for (auto _ : state) {
        QPainter painter(&image);
        tuner::paint_reference(painter, W, H, scene);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintReference)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Converting the points happens once per set_data, not per paint.
void BM_ConvertSamples(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(day().points->convert());
}
BENCHMARK(BM_ConvertSamples)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Counts the paints a widget receives.
class PaintCounter : public QObject {
  public:
    long long paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// A hover move over the shown preview chart, through the event loop: hover detection,
// tooltip and the repaint it requests. Reports the paints per move.
void BM_HoverMove(benchmark::State& state) {
    tuner::CurveChartWidget chart;
    chart.resize(W, H);
    chart.set_data(day().points);
    chart.set_highlight(DAY - 7200, DAY - 1);
    chart.show();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    PaintCounter counter;
    chart.installEventFilter(&counter);

    // Along the calm end of the day, on the PV curve, so every move hits a sample.
    const tuner::PlotRect rect = chart.plot_rect();
    const auto row_of = [&](int x) {
        const auto& pv = day().samples.pv;
        const auto [x0, x1] = chart.visible_x_range();
        const auto i = static_cast<std::size_t>(x0 + (x - rect.left()) * (x1 - x0) / rect.plot_w);
        const auto [tmin, tmax] = chart.visible_temp_range();
        return static_cast<int>(tuner::_y_for(pv[i], tmin, tmax, rect));
    };
    long long moves = 0;
    int x = 1000;
    for (auto _ : state) {
        x = x >= 1200 ? 1000 : x + 1;
        const QPoint pos(x, row_of(x));
        QMouseEvent move(QEvent::MouseMove, pos, chart.mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&chart, &move);
        QApplication::processEvents();
        ++moves;
    }
    state.counters["paints_per_move"] = static_cast<double>(counter.paints) / static_cast<double>(moves);
    state.counters["hovered"] = chart.hover_index() ? 1 : 0;
}
BENCHMARK(BM_HoverMove)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
