#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/map.h"
#include "chart/chart_points.h"
#include "chart/chart_samples.h"
#include "chart/chart_view.h"
#include "chart/curve_reduction.h"
#include "chart/marker_layer.h"
#include "chart/marker_sprites.h"

class QPainter;

namespace tuner {

// Everything one paint reads: the points (for their time texts), their converted
// samples, and the view state already resolved to ranges.
struct ChartScene {
    const ChartPoints& points;
    const ChartSamples& samples;  // converted from `points`
    std::optional<long long> hover;
    std::optional<std::pair<long long, long long>> highlight;  // unclamped sample indices
    std::pair<double, double> x_range;
    std::pair<double, double> temp_range;
};

// What the reduced paint keeps from one paint to the next: the marker images, and the
// reduced curves with the geometry they were made for, so that a repaint which only
// moves the hover markers skips mapping and reducing the samples.
struct ChartPaintCache {
    struct Geometry {
        std::uint64_t samples_id;
        int w, h;
        ChartMargins margins;  // they move with the device's DPI, the widget's size staying
        int sprite_scale;      // 0 when markers are drawn as ellipses
        std::pair<double, double> x_range, temp_range;
        bool operator==(const Geometry& o) const {
            return samples_id == o.samples_id && w == o.w && h == o.h && margins == o.margins &&
                   sprite_scale == o.sprite_scale && x_range == o.x_range && temp_range == o.temp_range;
        }
    };
    MarkerSprites sprites;
    MarkerLayerComposer composer;
    std::optional<Geometry> geometry;
    std::array<ReducedCurve, 3> curves;  // PV, SV, MV
    // Their crowded markers and spans, composed where markers land on whole device pixels.
    std::array<MarkerLayer, 3> layers;
};

// Paints the whole chart into the w x h area at the painter's origin: background,
// frame, grid and scales, highlight, PV/SV/MV curves with a marker on every sample,
// hover markers, legend and time labels, all laid out by chart_texts with the fonts
// measured on the painter's device. Where samples crowd a pixel column the curves are
// drawn reduced (see ReducedCurve), their crowded markers and spans composed into one
// image per curve (see MarkerLayer); reduction and layers are kept in the cache until
// the view, the margins or the points change.
void paint_chart(QPainter& painter, int w, int h, const ChartScene& scene, ChartPaintCache& cache);

// The same picture drawn the plain way, one ellipse and one segment per sample. It is
// what the reduced paint is measured against; far too slow for a day of samples.
void paint_reference(QPainter& painter, int w, int h, const ChartScene& scene);

}  // namespace tuner
