#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QPainter>

#include "base/map.h"
#include "chart/chart_painter.h"
#include "chart/chart_points.h"
#include "chart/chart_samples.h"
#include "chart/chart_texts.h"
#include "chart/chart_view.h"

namespace tuner {

inline void PrintTo(const ChartMargins& m, std::ostream* os) {
    *os << "left " << m.left << ", right " << m.right << ", top " << m.top << ", bottom " << m.bottom;
}

}  // namespace tuner

namespace chart_test {

using tuner::Map;

// A chart point with only the members given.
inline Map point(std::optional<double> pv, std::optional<double> sv = std::nullopt,
                 std::optional<std::string> mv = std::nullopt,
                 std::optional<std::string> time = std::nullopt) {
    Map p = Map::object();
    if (pv) p["PV"] = *pv;
    if (sv) p["SV"] = *sv;
    if (mv) p["MV"] = *mv;
    if (time) p["time"] = *time;
    return p;
}

// Margins for the view maths, which take them as given: a 188 x 146 widget has a
// plot area of 100 x 100 pixels from (44, 24).
const tuner::ChartMargins MARGINS{44, 44, 24, 22};

struct Scene {
    std::vector<Map> points;
    tuner::ChartView view;
    std::optional<long long> hover;
    std::optional<std::pair<long long, long long>> highlight;
};

const QColor BACKGROUND("#0b1220");

// A w x h image (logical pixels, `scale` device pixels each) whose fonts are sized for
// `dpi`, starting out magenta so that anything a paint leaves alone stands out.
inline QImage canvas(int w, int h, int dpi = 96, double scale = 1) {
    QImage image(qRound(w * scale), qRound(h * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    const int dots_per_metre = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dots_per_metre);
    image.setDotsPerMeterY(dots_per_metre);
    image.fill(Qt::magenta);
    return image;
}

// The scene as the paint functions take it, over points that must outlive it.
struct PaintScene {
    tuner::ChartPointList points;
    tuner::ChartSamples samples;
    tuner::ChartScene scene;
    explicit PaintScene(const Scene& s)
        : points(s.points), samples(points.convert()), scene(of(points, samples, s)) {}
    PaintScene(const PaintScene&) = delete;  // `scene` refers to this object's points

  private:
    static tuner::ChartScene of(const tuner::ChartPoints& points, const tuner::ChartSamples& samples,
                                const Scene& s) {
        const auto x_range = s.view._x_range(points.size());
        const auto temp_range = s.view._temp_range(samples);
        return {points, samples, s.hover, s.highlight, x_range, temp_range};
    }
};

// The scene painted on canvas(w, h, dpi, scale), `offset` device pixels right of and
// below its corner; `reference` picks the per-sample drawing.
inline QImage paint(const Scene& s, int w, int h, bool reference = false, double scale = 1, int dpi = 96,
                    double offset = 0) {
    const PaintScene p(s);
    QImage image = canvas(w, h, dpi, scale);
    QPainter painter(&image);
    painter.translate(offset / scale, offset / scale);
    tuner::ChartPaintCache cache;
    if (reference)
        tuner::paint_reference(painter, w, h, p.scene);
    else
        tuner::paint_chart(painter, w, h, p.scene, cache);
    return image;
}

// The plot area that paint(s, w, h) lays out, or the paint at `dpi`.
inline tuner::PlotRect painted_plot_rect(const Scene& s, int w, int h, int dpi = 96) {
    const PaintScene p(s);
    return tuner::chart_texts(canvas(1, 1, dpi), w, h, p.scene).rect;
}

// Pixels where some colour channel differs by more than `tolerance`.
inline int differing_pixels(const QImage& a, const QImage& b, int tolerance) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance)
                ++count;
        }
    }
    return count;
}

}  // namespace chart_test
