#include "chart/chart_painter.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QPainter>

#include "chart/chart_layout.h"
#include "chart/chart_style.h"
#include "chart/chart_text_layout.h"
#include "chart/chart_texts.h"
#include "chart/curve_reduction.h"
#include "chart/marker_sprites.h"
#include "chart/pixel_clip.h"
#include "chart/vector_state.h"

namespace tuner {

namespace {

using namespace chart_colours;

const QColor* const CURVE_COLOURS[] = {&PV, &SV, &MV};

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

// The curves reduced for this geometry, and their layers, from the cache when
// nothing has changed.
void reduce_curves(const ChartScene& scene, const ChartMapping& map, const std::optional<DeviceGrid>& grid,
                   ChartPaintCache& cache) {
    const int w = map.rect.w, h = map.rect.h;
    const ChartPaintCache::Geometry geometry{scene.samples.id, w, h, map.rect.margins, grid, scene.x_range,
                                             scene.temp_range};
    if (scene.samples.id != 0 && cache.geometry == geometry) return;
    // The markers' shape is known where they are composed.
    const MarkerShape* shape = grid ? &cache.sprites.shape(*grid) : nullptr;
    CurveReducer reducers[] = {{w, h, shape, std::move(cache.curves[0])},
                               {w, h, shape, std::move(cache.curves[1])},
                               {w, h, shape, std::move(cache.curves[2])}};
    clear_upper_vector_state();
    for_each_curve_point(scene.samples, map, [&reducers](Curve curve, const QPointF& p) {
        reducers[static_cast<int>(curve)].add(p);
    });
    for (int k = 0; k < 3; ++k) {
        cache.curves[k] = reducers[k].finish();
        if (grid) cache.composer.compose(cache.curves[k], w, h, *grid, cache.sprites, cache.layers[k]);
    }
    cache.geometry = geometry;
}

// The markers of a reduced curve drawn one by one as a per-sample paint draws them:
// only those alone in their column where a layer stands for the others (and the
// spans), else all of them, and the spans after them.
void draw_markers(QPainter& painter, const ReducedCurve& curve, const QColor& colour, bool layered) {
    painter.setPen(QPen(colour, 2));
    painter.setBrush(colour);
    for (const auto& m : curve.markers)
        if (m.lone || !layered) painter.drawEllipse(marker_rect(m.at, 3));
    painter.setBrush(Qt::NoBrush);
    if (layered) return;
    // Spans lie on whole pixels, which antialiasing would not change, only slow down.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QBrush solid(colour);
    for (const QRect& r : curve.spans) painter.fillRect(r, solid);
    painter.setRenderHint(QPainter::Antialiasing, true);
}

// The sloped segments of a reduced curve; a curve of a single sample has its circle
// drawn once more, unfilled.
void draw_lines(QPainter& painter, const ReducedCurve& curve, const QColor& colour) {
    painter.setPen(QPen(colour, 2));
    painter.setBrush(Qt::NoBrush);
    // One call per line, as drawLines would stroke a batch as one path and blend
    // its overlaps once instead of once per segment.
    for (const QLine& line : curve.lines) painter.drawLine(line);
    if (curve.points == 1 && !curve.markers.empty()) painter.drawEllipse(marker_rect(curve.markers[0].at, 3));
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
    } curves[] = {
        {samples.pv[i], tmin, tmax, PV}, {samples.sv[i], tmin, tmax, SV}, {samples.mv[i], 0.0, 100.0, MV}};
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

// What lies over the curves: the hover markers, the legend and the time labels.
void draw_over_curves(QPainter& painter, const ChartTexts& texts, const ChartMapping& map,
                      const ChartScene& scene) {
    if (scene.hover && *scene.hover >= 0 && *scene.hover < static_cast<long long>(map.n))
        draw_hover(painter, map, scene.samples, *scene.hover);
    draw_legend(painter, texts);
    draw_time_labels(painter, texts);
}

// The whole chart drawn straight onto the painter's device.
void paint_with(QPainter& painter, int w, int h, const ChartScene& scene, const CurvesDrawer& draw_curves) {
    painter.setRenderHint(QPainter::Antialiasing);
    if (w <= 40 || h <= 40) return;
    draw_chart_background(painter, w, h);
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
    draw_over_curves(painter, texts, map, scene);
}

// A painter on the backdrop, drawing in the chart's logical pixels on its device grid.
void begin_on(QPainter& painter, QImage& backdrop, const DeviceGrid& grid) {
    painter.begin(&backdrop);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(QTransform(grid.scale, 0, 0, grid.scale, grid.phase.x(), grid.phase.y()));
}

// Draws everything under the hover markers into the cache's backdrop: background,
// frame, grid and scales, highlight and the curves, their crowded markers and spans
// blended in from the layers between the markers drawn one by one and the segments,
// in the order a per-sample paint draws them.
void draw_backdrop(const QPaintDevice& device, const ChartScene& scene, const ChartTexts& texts,
                   const ChartMapping& map, const DeviceGrid& grid, ChartPaintCache& cache) {
    QImage& image = cache.backdrop;
    const QSize size = device_size(grid, map.rect.w, map.rect.h);
    if (image.size() != size) image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    // The background covers every pixel where the chart's edges lie on whole device
    // pixels; elsewhere its edge pixels are partly the widget's below.
    const QPointF end = grid.map(QPointF(map.rect.w, map.rect.h));
    if (grid.phase != QPointF() || end != QPointF(size.width(), size.height())) image.fill(Qt::transparent);
    // The scale labels' font is sized for the device's DPI.
    image.setDotsPerMeterX(qRound(device.logicalDpiX() / 0.0254));
    image.setDotsPerMeterY(qRound(device.logicalDpiY() / 0.0254));
    QPainter painter;
    begin_on(painter, image, grid);
    draw_chart_background(painter, map.rect.w, map.rect.h);
    draw_grid(painter, texts);
    if (scene.highlight) draw_highlight(painter, map, *scene.highlight);
    for (int k = 0; k < 3; ++k) {
        draw_markers(painter, cache.curves[k], *CURVE_COLOURS[k], true);
        painter.end();
        cache.layers[k].blend(image, *CURVE_COLOURS[k]);
        begin_on(painter, image, grid);
        draw_lines(painter, cache.curves[k], *CURVE_COLOURS[k]);
    }
}

}  // namespace

void paint_chart(QPainter& painter, int w, int h, const ChartScene& scene, ChartPaintCache& cache) {
    const auto placement = device_placement(painter.deviceTransform());
    const std::size_t n = scene.samples.size();
    const auto plain = [&](QPainter& p, const ChartMapping& map) {
        reduce_curves(scene, map, std::nullopt, cache);
        for (int k = 0; k < 3; ++k) {
            draw_markers(p, cache.curves[k], *CURVE_COLOURS[k], false);
            draw_lines(p, cache.curves[k], *CURVE_COLOURS[k]);
        }
    };
    if (!placement || w <= 40 || h <= 40 || n == 0) return paint_with(painter, w, h, scene, plain);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPaintDevice& device = *painter.device();
    const ChartTexts texts = chart_texts(device, w, h, scene);
    if (texts.rect.plot_w <= 10 || texts.rect.plot_h <= 10) return paint_with(painter, w, h, scene, plain);

    const ChartMapping map{texts.rect, n, scene.x_range, scene.temp_range};
    const DeviceGrid& grid = placement->grid;
    reduce_curves(scene, map, grid, cache);
    const ChartPaintCache::Backdrop backdrop{*cache.geometry, scene.highlight, device.logicalDpiX(),
                                             device.logicalDpiY()};
    if (scene.samples.id == 0 || !(cache.backdrop_for == backdrop)) {
        draw_backdrop(device, scene, texts, map, grid, cache);
        cache.backdrop_for = backdrop;
    }
    // Copied pixel for pixel: the device transform becomes a move by whole pixels.
    painter.save();
    painter.setWorldTransform(QTransform::fromTranslate(placement->origin.x(), placement->origin.y()) *
                                  painter.deviceTransform().inverted(),
                              true);
    painter.drawImage(QPoint(0, 0), cache.backdrop);
    painter.restore();
    draw_over_curves(painter, texts, map, scene);
}

void paint_reference(QPainter& painter, int w, int h, const ChartScene& scene) {
    paint_with(painter, w, h, scene, [&](QPainter& p, const ChartMapping& map) {
        const CurvePoints curves = map_curves(scene.samples, map);
        draw_series(p, curves.pv, PV);
        draw_series(p, curves.sv, SV);
        draw_series(p, curves.mv, MV);
    });
}

}  // namespace tuner
