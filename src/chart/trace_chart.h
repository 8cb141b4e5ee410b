#pragma once

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include <QColor>
#include <QRect>
#include <QString>

#include "chart/chart_style.h"
#include "chart/chart_text_layout.h"
#include "chart/chart_view.h"

class QPaintDevice;
class QPainter;

namespace tuner {

// A small chart of temperatures over time in the live chart's dark style, for pictures
// beside a text: bands shaded in their colour, lines over them, a dotted mark at one
// time, the temperature scale on the left, a legend above and below the plot a note on
// the left and a label at its right end. Laid out with the chart's fonts measured on
// the device painted on, so that it holds at any DPI; what has no room is left out (the
// legend's later entries, a scale label under the legend, the end label before the
// note, which is elided last).
struct TraceBand {
    std::vector<double> low, high;  // at the chart's times
    QColor colour;                  // shaded at chart_colours::BAND_ALPHA
};
struct TraceLine {
    std::vector<double> values;  // at the chart's times
    QColor colour;
    int width = 2;  // px
};
struct TraceLegendEntry {
    QString text;
    QColor colour;
};
struct TraceChart {
    std::vector<double> t;  // s, increasing, at least 2
    std::vector<TraceBand> bands;
    std::vector<TraceLine> lines;
    std::vector<TraceLegendEntry> legend;
    std::optional<double> mark_at;  // s
    QString note, end_label;
    QColor note_colour = chart_colours::LEGEND_TEXT;
};

// Where one paint puts everything: the plot area, the temperatures it spans (every band
// and line, padded as the live chart pads its range), the scale labels and the boxes of
// the texts; a box is none where its text has no room.
struct TraceLayout {
    PlotRect rect;
    std::pair<double, double> temp_range;
    std::array<QString, 5> scale;
    std::array<std::optional<QRect>, 5> scale_boxes;  // grid rows 0 to 4
    std::vector<std::optional<LegendBox>> legend;     // one an entry
    std::optional<QRect> note_box, end_box;
    QString note;  // elided to its box
};
TraceLayout trace_layout(const QPaintDevice& device, int w, int h, const TraceChart& chart);

// The column of time t and the row of temperature v in `layout`.
double trace_x(const TraceLayout& layout, const TraceChart& chart, double t);
double trace_y(const TraceLayout& layout, double v);

// Paints the whole chart into the w x h area at the painter's origin. A chart at most 40
// px wide or high shows nothing, one whose plot area is 10 px or less background and
// frame only; bands, lines and the mark never leave the plot area.
void paint_trace_chart(QPainter& painter, int w, int h, const TraceChart& chart);

}  // namespace tuner
