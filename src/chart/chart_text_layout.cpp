#include "chart/chart_text_layout.h"

#include <algorithm>
#include <cmath>

namespace tuner {

namespace {

// The chart as drawn for 96 DPI, kept as the least room wherever larger fonts need more.
constexpr int MIN_LEFT = 44, MIN_RIGHT = 44, MIN_TOP = 24, MIN_LEGEND_STEP = 90;
// Scale labels: 2 px from the widget's edge, 4 px from the plot area.
constexpr int SCALE_EDGE = 2, SCALE_GAP = 4;
// Legend: its row's top, the stroke's length and where the text starts after the
// stroke's start. Entries are at least a line's height apart, as at 96 DPI.
constexpr int LEGEND_TOP = 8, STROKE = 14, LEGEND_TEXT = 18;
// Rows between the lowest scale labels and the time labels, and the least space
// between the two time labels.
constexpr int TIME_GAP = 5, TIME_SPACING = 8;
// Rows kept clear at the top and at the bottom edge: the frame's antialiased 1 px line
// covers half of the top row, and halves of the last two rows.
constexpr int TOP_CLEAR = 1, BOTTOM_CLEAR = 2;

int whole_px(double size) { return static_cast<int>(std::ceil(size)); }

// Rows a scale label reaches below its grid row.
int below_row(int box_h) { return box_h - box_h / 2; }

}  // namespace

int scale_label_step(const PlotRect& rect, int box_h) {
    for (const int step : {1, 2, 4}) {
        bool clear = true;
        for (int g = step; g <= 4; g += step)
            clear = clear && grid_row(rect, g) - grid_row(rect, g - step) >= box_h;
        if (clear) return step;
    }
    return 5;
}

namespace {

std::array<std::optional<LegendBox>, 3> legend_boxes(const PlotRect& rect, int box_h,
                                                     const std::array<double, 3>& widths, bool keep_step) {
    std::array<std::optional<LegendBox>, 3> boxes;
    const int stroke_row = LEGEND_TOP + box_h / 2 - 1;
    const int end = rect.left() + rect.plot_w;
    int x = rect.left();
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        const int text_w = whole_px(widths[k]);
        const int need = LEGEND_TEXT + text_w;
        if (x + need > end) break;
        // A square cap reaches half the pen's width past each end of the stroke.
        boxes[k] = LegendBox{QLine(x, stroke_row, x + STROKE, stroke_row),
                             QRect(x + LEGEND_TEXT, LEGEND_TOP, text_w, box_h),
                             QRect(x - 2, LEGEND_TOP, need + 2, box_h)};
        x += keep_step ? std::max(MIN_LEGEND_STEP, need + box_h) : need + box_h;
    }
    return boxes;
}

}  // namespace

int grid_row(const PlotRect& rect, int g) { return static_cast<int>(rect.top() + rect.plot_h * (g / 4.0)); }

ChartMargins chart_margins(const MarginTexts& texts) {
    const int scale_h = whole_px(texts.scale_h);
    ChartMargins m;
    m.left = std::max(MIN_LEFT, SCALE_EDGE + whole_px(texts.left_w) + SCALE_GAP);
    m.right = std::max(MIN_RIGHT, SCALE_GAP + whole_px(texts.right_w) + SCALE_GAP);
    // The legend a row clear of the plot area, the top scale label clear of the frame.
    m.top = std::max({MIN_TOP, LEGEND_TOP + whole_px(texts.legend_h) + 1, scale_h / 2 + TOP_CLEAR});
    m.bottom = below_row(scale_h) + TIME_GAP + scale_h + BOTTOM_CLEAR;
    return m;
}

ChartTextBoxes chart_text_boxes(const PlotRect& rect, const MarginTexts& texts, const LabelWidths& widths) {
    ChartTextBoxes boxes;
    const int scale_h = whole_px(texts.scale_h);
    const int step = scale_label_step(rect, scale_h);
    for (int g = 0; g <= 4; g += step) {
        const int top = grid_row(rect, g) - scale_h / 2;
        boxes.left[g] = QRect(SCALE_EDGE, top, rect.left() - SCALE_EDGE - SCALE_GAP, scale_h);
        boxes.right[g] =
            QRect(rect.w - rect.margins.right + SCALE_GAP, top, rect.margins.right - 2 * SCALE_GAP, scale_h);
    }

    const int legend_h = whole_px(texts.legend_h);
    boxes.legend = legend_boxes(rect, legend_h, widths.legend, true);
    if (!boxes.legend.back()) {
        const auto closer = legend_boxes(rect, legend_h, widths.legend, false);
        if (closer.back()) boxes.legend = closer;
    }

    const int time_top = rect.bottom() + below_row(scale_h) + TIME_GAP;
    const int first_w = whole_px(widths.first_time), last_w = whole_px(widths.last_time);
    if (last_w <= rect.plot_w)
        boxes.last_time = QRect(rect.left() + rect.plot_w - last_w, time_top, last_w, scale_h);
    if (first_w + TIME_SPACING + last_w <= rect.plot_w)
        boxes.first_time = QRect(rect.left(), time_top, first_w, scale_h);
    return boxes;
}

}  // namespace tuner
