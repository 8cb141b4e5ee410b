#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QImage>

#include "base/map.h"
#include "chart/chart_points.h"
#include "chart/chart_samples.h"
#include "chart/chart_view.h"
#include "chart/curve_reduction.h"
#include "chart/device_grid.h"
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

// What the reduced paint keeps from one paint to the next: the reduced curves with the
// view they were made for, their crowded markers composed at the device's scale, and
// the picture of everything under the hover markers, so that a repaint which only
// moves the hover markers copies one image and draws a few circles and texts.
struct ChartPaintCache {
    struct Geometry {
        std::uint64_t samples_id;
        int w, h;
        ChartMargins margins;            // they move with the device's DPI, the widget's size staying
        std::optional<DeviceGrid> grid;  // none where markers are drawn as ellipses
        std::pair<double, double> x_range, temp_range;
        bool operator==(const Geometry& o) const {
            return samples_id == o.samples_id && w == o.w && h == o.h && margins == o.margins &&
                   grid == o.grid && x_range == o.x_range && temp_range == o.temp_range;
        }
    };
    // What the backdrop shows besides the curves.
    struct Backdrop {
        Geometry geometry;
        std::optional<std::pair<long long, long long>> highlight;
        int dpi_x, dpi_y;  // of the scale labels' font
        bool operator==(const Backdrop& o) const {
            return geometry == o.geometry && highlight == o.highlight && dpi_x == o.dpi_x && dpi_y == o.dpi_y;
        }
    };
    MarkerSprites sprites;
    MarkerLayerComposer composer;
    std::optional<Geometry> geometry;
    std::array<ReducedCurve, 3> curves;  // PV, SV, MV
    // Their crowded markers and spans, composed on the geometry's device grid.
    std::array<MarkerLayer, 3> layers;
    // Background, frame, grid and scales, highlight and curves, in device pixels from
    // the pixel that holds the chart's origin, premultiplied.
    QImage backdrop;
    std::optional<Backdrop> backdrop_for;
};

// Paints the whole chart into the w x h area at the painter's origin: background,
// frame, grid and scales, highlight, PV/SV/MV curves with a marker on every sample,
// hover markers, legend and time labels, all laid out by chart_texts with the fonts
// measured on the painter's device. Where samples crowd a pixel column the curves are
// drawn reduced (see ReducedCurve), their crowded markers and spans composed at the
// device's scale (see MarkerLayer). Reduction and layers are kept in the cache until
// the view, the margins, the points or the device's scale change, the picture under
// the hover markers until anything in it changes.
void paint_chart(QPainter& painter, int w, int h, const ChartScene& scene, ChartPaintCache& cache);

// The same picture drawn the plain way, one ellipse and one segment per sample. It is
// what the reduced paint is measured against; far too slow for a day of samples.
void paint_reference(QPainter& painter, int w, int h, const ChartScene& scene);

}  // namespace tuner
