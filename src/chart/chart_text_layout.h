#pragma once

#include <array>
#include <optional>

#include <QLine>
#include <QRect>

#include "chart/chart_view.h"

namespace tuner {

// Row of grid line g, 0 (the plot area's top edge) to 4 (its bottom edge); the scale
// labels are centred on it.
int grid_row(const PlotRect& rect, int g);
// Grid rows from one labelled row to the next where scale labels `box_h` tall stand
// clear of each other: 1, 2 or 4, or 5 for the top row alone.
int scale_label_step(const PlotRect& rect, int box_h);

// The texts the margins are made from, measured on the device painted on, in pixels.
struct MarginTexts {
    double scale_h = 0;   // a line of the scale font, which the time labels share
    double left_w = 0;    // the widest left scale text
    double right_w = 0;   // the widest right scale text
    double legend_h = 0;  // a line of the legend font
};

// Margins that hold those texts. Left, right and top are at least 44, 44 and 24,
// which a 96-DPI screen's fonts fit, so that the chart looks there as it always has;
// the bottom one holds the time labels below the lowest scale labels.
ChartMargins chart_margins(const MarginTexts& texts);

// Widths, in pixels, of the texts whose boxes are not given by the margins.
struct LabelWidths {
    std::array<double, 3> legend{};  // PV, SV, MV
    double first_time = 0, last_time = 0;
};

// One legend entry: a 3 px stroke in the curve's colour, then the text.
struct LegendBox {
    QLine stroke;
    QRect text;
    QRect whole;  // the stroke (square caps included) and the text
};

// Where the texts of one paint go, each box at least as large as its text. Boxes
// never overlap and stay inside the widget, so a text with no room is left out:
// where grid rows lie closer than a scale label is tall, every second row is labelled
// (or only the top and bottom ones, or only the top one); legend entries step by at
// least 90 px and by what their texts need, by only the latter where that alone fits
// all three over the plot area, and an entry running past the plot area goes with
// those after it; the first time label goes when the two do not fit side by side
// under the plot area, the last one when it does not fit there alone.
struct ChartTextBoxes {
    std::array<std::optional<QRect>, 5> left, right;  // scale labels, grid rows 0 to 4
    std::array<std::optional<LegendBox>, 3> legend;   // PV, SV, MV
    std::optional<QRect> first_time, last_time;
};

// The boxes for a plot area laid out with chart_margins(texts).
ChartTextBoxes chart_text_boxes(const PlotRect& rect, const MarginTexts& texts, const LabelWidths& widths);

}  // namespace tuner
