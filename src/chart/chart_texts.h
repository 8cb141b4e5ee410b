#pragma once

#include <array>
#include <utility>

#include <QFont>
#include <QString>

#include "chart/chart_painter.h"
#include "chart/chart_text_layout.h"
#include "chart/chart_view.h"

class QFontMetricsF;
class QPaintDevice;

namespace tuner {

// The chart's fonts. Their sizes are in points, so they grow with the DPI of the
// device painted on while its pixels do not: the boxes are measured with them there.
enum class ChartFont {
    Scale,   // 8 pt: scale and time labels
    Legend,  // 9 pt
    NoData,  // 12 pt: "暂无数据"
};
QFont chart_font(ChartFont which);
// Pixels a text needs in `metrics`' font: its advance, or as far as its ink reaches
// where that is further.
double text_width(const QFontMetricsF& metrics, const QString& text);

// The margins' texts of a chart showing temperatures over `temp_range`, measured on
// `device`. The left scale counts as at least as wide as "-888.8", so that the margin
// holds still while the live range moves about.
MarginTexts measure_margin_texts(const QPaintDevice& device, std::pair<double, double> temp_range);

// The texts of one paint, the plot area they leave and the boxes they go in.
struct ChartTexts {
    PlotRect rect;
    std::array<QString, 5> left, right;  // scale labels, top to bottom
    std::array<QString, 3> legend;
    QString first_time, last_time;
    ChartTextBoxes boxes;
};

// The texts of `scene` (at least one point) on a w x h chart painted on `device`.
ChartTexts chart_texts(const QPaintDevice& device, int w, int h, const ChartScene& scene);

}  // namespace tuner
