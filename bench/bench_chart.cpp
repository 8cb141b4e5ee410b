// The preview chart holds up to a day of one-second history and repaints on every
// mouse move. Targets, for 86,400 x 3 samples in 1280 x 640, at 100, 125, 150 and
// 200 % display scaling (medians of one run): a repaint after the view changed (every
// sample mapped and reduced again) within 8 ms and at least 250 times faster than the
// per-sample reference drawing at the same scaling; a repaint with the view unchanged
// within 4 ms and, at 125 % and above, within twice the figure at 100 %; the spread
// (greatest over least of 9 repetitions) of both within 150 %; one repaint per hover
// move.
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
#include "screen_benchmark.h"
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
// scales by 1.5 at 150 %.
QImage scaled_canvas(const benchmark::State& state) { return canvas(state.range(0) / 100.0); }

void repeated_in_ms(benchmark::internal::Benchmark* b) {
    bench_support::repeated(b)->Unit(benchmark::kMillisecond);
}

// A paint benchmark at every display scaling, repeated for its spread.
void at_every_scaling(benchmark::internal::Benchmark* b) {
    b->ArgName("percent");
    for (const int percent : bench_support::DISPLAY_PERCENTS) b->Arg(percent);
    repeated_in_ms(b);
}

// A repaint with nothing under the hover markers changed (a hover move, an exposure):
// the backdrop the widget keeps is copied, the hover markers, legend and time labels
// drawn over it.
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
BENCHMARK(BM_PaintReduced)->Apply(at_every_scaling);

// A repaint after the view moved (zoom, pan, resize): every paint maps and reduces all
// samples again, composes the crowded markers and draws the backdrop anew. The two
// windows alternate so that the cache never matches.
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
BENCHMARK(BM_PaintReducedViewChanged)->Apply(at_every_scaling);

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
BENCHMARK(BM_ReduceCurves)->Apply(repeated_in_ms);

void BM_PaintReference(benchmark::State& state) {
    const auto scene = day().scene();
    QImage image = scaled_canvas(state);
    for (auto _ : state) {
        QPainter painter(&image);
        tuner::paint_reference(painter, W, H, scene);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
// A second or more a paint: one paint a repetition.
BENCHMARK(BM_PaintReference)->Apply(at_every_scaling)->Iterations(1);

// Converting the points happens once per set_data, not per paint.
void BM_ConvertSamples(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(day().points->convert());
}
BENCHMARK(BM_ConvertSamples)->Apply(repeated_in_ms);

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
// tooltip and the repaint it requests, on a screen at each display scaling. Reports
// the paints per move.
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
const bool hover_move_added = bench_support::add_screen_benchmark(
    {"BM_HoverMove", BM_HoverMove, bench_support::DISPLAY_PERCENTS, repeated_in_ms});

}  // namespace
