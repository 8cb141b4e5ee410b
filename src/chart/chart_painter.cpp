#include "chart/chart_painter.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QPainter>

#include "chart/chart_layout.h"
#include "chart/chart_text_layout.h"
#include "chart/chart_texts.h"
#include "chart/curve_reduction.h"
#include "chart/marker_sprites.h"
#include "chart/pixel_clip.h"

namespace tuner {

namespace {

const QColor BACKGROUND("#0b1220");
const QColor FRAME("#223044");
const QColor MUTED_TEXT("#64748b");
const QColor GRID("#1c2740");
const QColor SCALE_TEXT("#8ea0bf");
const QColor PV_COLOUR("#22d3ee");
const QColor SV_COLOUR("#f59e0b");
const QColor MV_COLOUR("#ef4444");
const QColor HIGHLIGHT_FILL(59, 130, 246, 40);
const QColor HIGHLIGHT_EDGE("#3b82f6");
const QColor HOVER_OUTLINE("#ffffff");
const QColor LEGEND_TEXT("#e2e8f0");

const QColor* const CURVE_COLOURS[] = {&PV_COLOUR, &SV_COLOUR, &MV_COLOUR};

// Draws the three curves of one paint, in the order PV, SV, MV.
using CurvesDrawer = std::function<void(QPainter&, const ChartMapping&)>;

QRect marker_rect(QPoint centre, int half) {
    return QRect(centre.x() - half, centre.y() - half, 2 * half, 2 * half);
}

QPoint px_point(const QPointF& p) { return QPoint(to_px(p.x()), to_px(p.y())); }

// One curve the plain way: a filled marker on every point, then a segment from each
// point to the next; a lone point gets its circle once more, unfilled.
void draw_series(QPainter& painter, const std::vector<QPointF>& points, const QColor& colour) {
    if (points.empty()) return;
    painter.setPen(QPen(colour, 2));
    painter.setBrush(colour);
    for (const QPointF& p : points) painter.drawEllipse(marker_rect(px_point(p), 3));
    painter.setBrush(Qt::NoBrush);
    for (std::size_t i = 1; i < points.size(); ++i)
        if (const auto line = px_segment(points[i - 1], points[i])) painter.drawLine(*line);
    if (points.size() == 1) painter.drawEllipse(marker_rect(px_point(points[0]), 3));
}

// The whole device scale that crowded markers are composed at. Under a whole-number
// scale with a whole-pixel offset it is the painter's, and the layers are copied as
// they are. Under any other scale of 1 or more (1.25, 1.5, 1.75 where Qt scales for
// 125 to 175 % displays) it is the next whole one above, and the layers are drawn
// scaled down: an antialiased ellipse for each marker of a day would take hundreds of
// milliseconds there. None for rotations, shears, unequal axes and scales below 1.
std::optional<int> sprite_scale(const QPainter& painter) {
    const QTransform t = painter.deviceTransform();
    const double s = t.m11();
    if (t.type() > QTransform::TxScale || t.m22() != s || s < 1.0) return std::nullopt;
    return static_cast<int>(std::ceil(s));
}

// The curves reduced for this geometry, and their layers, from the cache when
// nothing has changed.
void reduce_curves(const ChartScene& scene, const ChartMapping& map, std::optional<int> scale,
                   ChartPaintCache& cache) {
    const int w = map.rect.w, h = map.rect.h;
    const ChartPaintCache::Geometry geometry{
        scene.samples.id, w, h, map.rect.margins, scale.value_or(0), scene.x_range, scene.temp_range};
    if (scene.samples.id != 0 && cache.geometry == geometry) return;
    // Marker shapes are known where markers land on whole device pixels.
    const auto shape = [&](int k) {
        return scale ? &cache.sprites.shape(*CURVE_COLOURS[k], *scale) : nullptr;
    };
    CurveReducer reducers[] = {{w, h, shape(0), std::move(cache.curves[0])},
                               {w, h, shape(1), std::move(cache.curves[1])},
                               {w, h, shape(2), std::move(cache.curves[2])}};
    for_each_curve_point(scene.samples, map, [&reducers](Curve curve, const QPointF& p) {
        reducers[static_cast<int>(curve)].add(p);
    });
    for (int k = 0; k < 3; ++k) {
        cache.curves[k] = reducers[k].finish();
        if (scale)
            cache.composer.compose(cache.curves[k], *CURVE_COLOURS[k], w, h, *scale, cache.sprites,
                                   cache.layers[k]);
    }
    cache.geometry = geometry;
}

// One curve reduced to what its samples leave visible; `lone_point` for a curve of a
// single sample, whose circle is drawn once more unfilled. With a layer, only the
// lone markers are drawn one by one, and the layer stands for the others and the
// spans; without, every marker is an ellipse.
void draw_reduced(QPainter& painter, const ReducedCurve& curve, const MarkerLayer* layer,
                  const QColor& colour, const std::optional<QPoint>& lone_point) {
    painter.setPen(QPen(colour, 2));
    painter.setBrush(colour);
    for (const auto& m : curve.markers)
        if (m.lone || !layer) painter.drawEllipse(marker_rect(m.at, 3));
    painter.setBrush(Qt::NoBrush);
    if (layer) {
        layer->draw(painter);
    } else {
        // Spans lie on whole pixels, which antialiasing would not change, only slow down.
        painter.setRenderHint(QPainter::Antialiasing, false);
        const QBrush solid(colour);
        for (const QRect& r : curve.spans) painter.fillRect(r, solid);
        painter.setRenderHint(QPainter::Antialiasing, true);
    }
    // One call per line, as drawLines would stroke a batch as one path and blend
    // its overlaps once instead of once per segment.
    for (const QLine& line : curve.lines) painter.drawLine(line);
    if (lone_point) painter.drawEllipse(marker_rect(*lone_point, 3));
}

void draw_curves_reduced(QPainter& painter, const ChartScene& scene, const ChartMapping& map,
                         ChartPaintCache& cache) {
    const auto scale = sprite_scale(painter);
    reduce_curves(scene, map, scale, cache);
    for (int k = 0; k < 3; ++k) {
        const ReducedCurve& curve = cache.curves[k];
        std::optional<QPoint> lone_point;
        if (curve.points == 1 && !curve.markers.empty()) lone_point = curve.markers[0].at;
        draw_reduced(painter, curve, scale ? &cache.layers[k] : nullptr, *CURVE_COLOURS[k], lone_point);
    }
}

// Truncation of a highlight edge, kept exact far beyond the int range so that the
// visible part of a deeply zoomed highlight stays where it belongs.
long long trunc_wide(double v) { return static_cast<long long>(std::clamp(v, -1e15, 1e15)); }

void draw_highlight(QPainter& painter, const ChartMapping& map, std::pair<long long, long long> hl) {
    const auto last = static_cast<long long>(map.n) - 1;
    const double xa = map.xf(static_cast<double>(std::clamp(hl.first, 0LL, last)));
    const double xb = map.xf(static_cast<double>(std::clamp(hl.second, 0LL, last)));
    const long long left = trunc_wide(xa), right = left + trunc_wide(xb - xa);
    // Only the part over the widget (plus a pixel) is passed on; the rest is invisible.
    const long long lo = -2, hi = map.rect.w + 2;
    const auto clip = [&](long long v) { return static_cast<int>(std::clamp(v, lo, hi)); };
    const int top = map.rect.top(), bottom = map.rect.bottom();
    painter.fillRect(QRect(clip(left), top, clip(right) - clip(left), map.rect.plot_h), HIGHLIGHT_FILL);
    painter.setPen(QPen(HIGHLIGHT_EDGE, 1));
    for (const long long column : {left, trunc_wide(xb)})
        if (column >= lo && column <= hi)
            painter.drawLine(static_cast<int>(column), top, static_cast<int>(column), bottom);
}

void draw_hover(QPainter& painter, const ChartMapping& map, const ChartSamples& samples, long long hover) {
    const auto i = static_cast<std::size_t>(hover);
    const double hx = map.xf(static_cast<double>(hover));
    const auto [tmin, tmax] = map.temp_range;
    const struct {
        double value, vmin, vmax;
        const QColor& colour;
    } curves[] = {{samples.pv[i], tmin, tmax, PV_COLOUR},
                  {samples.sv[i], tmin, tmax, SV_COLOUR},
                  {samples.mv[i], 0.0, 100.0, MV_COLOUR}};
    for (const auto& c : curves) {
        if (std::isnan(c.value)) continue;
        const double hy = map.yf(c.value, c.vmin, c.vmax);
        if (!std::isfinite(hy)) continue;
        painter.setPen(QPen(HOVER_OUTLINE, 2));
        painter.setBrush(c.colour);
        painter.drawEllipse(marker_rect(QPoint(to_px(hx), to_px(hy)), 4));
    }
    painter.setBrush(Qt::NoBrush);
}

void draw_grid(QPainter& painter, const ChartTexts& texts) {
    const PlotRect& rect = texts.rect;
    painter.setFont(chart_font(ChartFont::Scale));
    for (int g = 0; g < 5; ++g) {
        const int gy = grid_row(rect, g);
        painter.setPen(QPen(GRID, 1));
        painter.drawLine(rect.left(), gy, rect.left() + rect.plot_w, gy);
        painter.setPen(QPen(SCALE_TEXT, 1));
        if (const auto& box = texts.boxes.left[g])
            painter.drawText(*box, Qt::AlignRight | Qt::AlignVCenter, texts.left[g]);
        if (const auto& box = texts.boxes.right[g])
            painter.drawText(*box, Qt::AlignLeft | Qt::AlignVCenter, texts.right[g]);
    }
}

void draw_legend(QPainter& painter, const ChartTexts& texts) {
    painter.setFont(chart_font(ChartFont::Legend));
    for (int k = 0; k < 3; ++k) {
        const auto& box = texts.boxes.legend[k];
        if (!box) continue;
        painter.setPen(QPen(*CURVE_COLOURS[k], 3));
        painter.drawLine(box->stroke);
        painter.setPen(QPen(LEGEND_TEXT, 1));
        painter.drawText(box->text, Qt::AlignLeft | Qt::AlignVCenter, texts.legend[k]);
    }
}

void draw_time_labels(QPainter& painter, const ChartTexts& texts) {
    painter.setFont(chart_font(ChartFont::Scale));
    painter.setPen(QPen(MUTED_TEXT, 1));
    if (const auto& box = texts.boxes.first_time) painter.drawText(*box, Qt::AlignLeft, texts.first_time);
    if (const auto& box = texts.boxes.last_time) painter.drawText(*box, Qt::AlignRight, texts.last_time);
}

void paint_with(QPainter& painter, int w, int h, const ChartScene& scene, const CurvesDrawer& draw_curves) {
    painter.setRenderHint(QPainter::Antialiasing);
    if (w <= 40 || h <= 40) return;
    painter.fillRect(QRect(0, 0, w, h), BACKGROUND);
    painter.setPen(QPen(FRAME, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(0, 0, w - 1, h - 1));

    const std::size_t n = scene.samples.size();
    if (n == 0) {
        painter.setPen(QPen(MUTED_TEXT, 1));
        painter.setFont(chart_font(ChartFont::NoData));
        painter.drawText(QRect(0, 0, w, h), Qt::AlignCenter, QString::fromUtf8("暂无数据"));
        return;
    }
    const ChartTexts texts = chart_texts(*painter.device(), w, h, scene);
    const PlotRect& rect = texts.rect;
    if (rect.plot_w <= 10 || rect.plot_h <= 10) return;

    const ChartMapping map{rect, n, scene.x_range, scene.temp_range};
    draw_grid(painter, texts);
    if (scene.highlight) draw_highlight(painter, map, *scene.highlight);
    draw_curves(painter, map);
    if (scene.hover && *scene.hover >= 0 && *scene.hover < static_cast<long long>(n))
        draw_hover(painter, map, scene.samples, *scene.hover);
    draw_legend(painter, texts);
    draw_time_labels(painter, texts);
}

}  // namespace

void paint_chart(QPainter& painter, int w, int h, const ChartScene& scene, ChartPaintCache& cache) {
    paint_with(painter, w, h, scene,
               [&](QPainter& p, const ChartMapping& map) { draw_curves_reduced(p, scene, map, cache); });
}

void paint_reference(QPainter& painter, int w, int h, const ChartScene& scene) {
    paint_with(painter, w, h, scene, [&](QPainter& p, const ChartMapping& map) {
        const CurvePoints curves = map_curves(scene.samples, map);
        draw_series(p, curves.pv, PV_COLOUR);
        draw_series(p, curves.sv, SV_COLOUR);
        draw_series(p, curves.mv, MV_COLOUR);
    });
}

}  // namespace tuner
