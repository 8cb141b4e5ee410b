#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QPainter>

#include "base/map.h"
#include "chart/chart_painter.h"
#include "chart/chart_points.h"
#include "chart/chart_samples.h"
#include "chart/chart_view.h"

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

struct Scene {
    std::vector<Map> points;
    tuner::ChartView view;
    std::optional<long long> hover;
    std::optional<std::pair<long long, long long>> highlight;
};

const QColor BACKGROUND("#0b1220");

// The scene painted into a w x h image that starts out magenta, so that anything the
// paint leaves alone stands out; `reference` picks the per-sample drawing, `scale`
// the device pixels per logical pixel.
inline QImage paint(const Scene& s, int w, int h, bool reference = false, int scale = 1) {
    const tuner::ChartPointList points(s.points);
    const tuner::ChartSamples samples = points.convert();
    const tuner::ChartScene scene{
        points, samples, s.hover, s.highlight, s.view._x_range(s.points.size()), s.view._temp_range(samples)};
    QImage image(w * scale, h * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    tuner::ChartPaintCache cache;
    if (reference)
        tuner::paint_reference(painter, w, h, scene);
    else
        tuner::paint_chart(painter, w, h, scene, cache);
    return image;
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
