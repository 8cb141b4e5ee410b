/*
 * Lays out and paints lines and shaded bands over shared times, with a temperature scale, a legend
 * and two texts under the plot. Text sizes set the margins, the margins set the plot rectangle,
 * and the text boxes are placed around it, left unset where a text has no room. Painting works the
 * layout out anew, draws a text only where its box is set, and maps the curves to pixels through
 * the same layout.
 */
#include "chart/trace_chart.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include "chart/chart_layout.h"
#include "chart/chart_samples.h"
#include "chart/chart_style.h"
#include "chart/chart_texts.h"

namespace tuner {
namespace {

// Scale labels 2 px from the edge and 4 px from the plot; the legend 3 px below the top
// edge, its entries a stroke of 14 px, the text 4 px after it and 8 px to the next; the
// plot 2 px under the legend and 6 px from the right edge; a row kept clear above the
// bottom edge and between the lowest scale label and the texts under the plot; those
// texts 8 px apart at least.
constexpr int SCALE_EDGE = 2, SCALE_GAP = 4;
// LEGEND_TEXT counts from the start of the stroke (14 + 4), so it has to change along with STROKE.
constexpr int LEGEND_TOP = 3, STROKE = 14, LEGEND_TEXT = 18, LEGEND_GAP = 8, EDGE_GAP = 4;
constexpr int PLOT_GAP = 2, RIGHT = 6, BOTTOM_CLEAR = 2, TEXT_GAP = 1, TEXT_SPACING = 8;

// Rounds up so that a box is never narrower than the text measured for it: 12.2 gives 13.
int whole_px(double size) { return static_cast<int>(std::ceil(size)); }

// The range spans bands and lines together, so that all share one scale. Non-finite values are
// passed over; if nothing finite is left, both ends reach padded_range empty.
std::pair<double, double> temperatures(const TraceChart& chart) {
    std::optional<double> low, high;
    const auto take = [&](const std::vector<double>& values) {
        for (const double v : values) {
            if (!std::isfinite(v)) continue;
            low = std::min(low.value_or(v), v);
            high = std::max(high.value_or(v), v);
        }
    };
    for (const TraceBand& b : chart.bands) take(b.low), take(b.high);
    for (const TraceLine& l : chart.lines) take(l.values);
    return padded_range(low, high);
}

// A non-finite value adds no point, so the points on either side of it are joined directly. The
// shorter of the two lists sets the length, which keeps both indices in range.
QPolygonF polyline(const TraceLayout& layout, const TraceChart& chart, const std::vector<double>& values) {
    QPolygonF out;
    for (std::size_t k = 0; k < std::min(values.size(), chart.t.size()); ++k)
        if (std::isfinite(values[k]))
            out << QPointF(trace_x(layout, chart, chart.t[k]), trace_y(layout, values[k]));
    return out;
}

QColor shade(QColor colour) {
    colour.setAlpha(chart_colours::BAND_ALPHA);
    return colour;
}

}  // namespace

TraceLayout trace_layout(const QPaintDevice& device, int w, int h, const TraceChart& chart) {
    // Measured for the device that is painted on, since text sizes in pixels depend on its
    // resolution.
    const QFontMetricsF scale(chart_font(ChartFont::Scale), &device),
        legend(chart_font(ChartFont::Legend), &device);
    TraceLayout out;
    out.temp_range = temperatures(chart);
    const auto texts = left_scale_texts(out.temp_range);
    double left_w = 0.0;
    for (std::size_t g = 0; g < texts.size(); ++g) {
        out.scale[g] = QString::fromStdString(texts[g]);
        left_w = std::max(left_w, text_width(scale, out.scale[g]));
    }
    const int scale_h = whole_px(scale.height()), legend_h = whole_px(legend.height());
    // Taking away the half already rounded down keeps odd heights whole: of 15 rows, 7 lie above
    // the grid row and 8 remain.
    const int below = scale_h - scale_h / 2;  // rows a scale label reaches below its grid row
    ChartMargins m;
    m.left = SCALE_EDGE + whole_px(left_w) + SCALE_GAP;
    m.right = RIGHT;
    // The top scale label is centred on the first grid row, so half of it needs room above the
    // plot even if the legend is lower than that.
    m.top = std::max(LEGEND_TOP + legend_h + PLOT_GAP, scale_h / 2 + 1);
    m.bottom = below + TEXT_GAP + scale_h + BOTTOM_CLEAR;
    out.rect = ChartView::_plot_rect(w, h, m);
    const PlotRect& r = out.rect;

    const int step = scale_label_step(r, scale_h);
    // Grid rows stepped over keep no box; their lines are still painted, without a label.
    for (int g = 0; g <= 4; g += step)
        out.scale_boxes[g] =
            QRect(SCALE_EDGE, grid_row(r, g) - scale_h / 2, m.left - SCALE_EDGE - SCALE_GAP, scale_h);

    int x = EDGE_GAP;
    for (const TraceLegendEntry& e : chart.legend) {
        const int text_w = whole_px(text_width(legend, e.text));
        // The first entry that does not fit ends the legend, even if a later one is shorter. With
        // w = 200 and texts 60 wide, entries start at 4 and 90; a third at 176 would end at 254,
        // past 196.
        if (x + LEGEND_TEXT + text_w > w - EDGE_GAP) break;
        const int row = LEGEND_TOP + legend_h / 2 - 1;
        out.legend.push_back(LegendBox{QLine(x, row, x + STROKE, row),
                                       QRect(x + LEGEND_TEXT, LEGEND_TOP, text_w, legend_h),
                                       QRect(x - 2, LEGEND_TOP, LEGEND_TEXT + text_w + 2, legend_h)});
        x += LEGEND_TEXT + text_w + LEGEND_GAP;
    }
    // Entries left out become empty ones, so that index k means the same entry here and in
    // chart.legend when painting.
    out.legend.resize(chart.legend.size());
    // The legend runs over the scale's column too; a scale label in its way gives way.
    for (auto& box : out.scale_boxes)
        for (const auto& entry : out.legend)
            if (box && entry && box->intersects(entry->whole)) box.reset();

    // The note may start under the scale's column, empty below the plot: a narrow chart
    // then still has room for the figures a note gives.
    const int text_top = r.bottom() + below + TEXT_GAP;
    const int room = r.left() + r.plot_w - SCALE_EDGE;
    const int end_w = whole_px(text_width(scale, chart.end_label));
    const int note_w = whole_px(text_width(scale, chart.note));
    // The end label is shown only if the whole note fits beside it; otherwise the note takes all
    // the room. With room 200 and an end label of 50, a note of 100 needs 158 and both stay; one
    // of 160 needs 218 and the end label goes.
    const bool end_fits = !chart.end_label.isEmpty() && end_w <= r.plot_w &&
                          (chart.note.isEmpty() || note_w + TEXT_SPACING + end_w <= room);
    if (end_fits) out.end_box = QRect(r.left() + r.plot_w - end_w, text_top, end_w, scale_h);
    if (!chart.note.isEmpty()) {
        const int note_room = end_fits ? room - end_w - TEXT_SPACING : room;
        out.note = scale.elidedText(chart.note, Qt::ElideRight, note_room);
        if (!out.note.isEmpty())
            out.note_box = QRect(SCALE_EDGE, text_top,
                                 std::min(note_room, whole_px(text_width(scale, out.note))), scale_h);
    }
    return out;
}

// Needs a first and a last time that differ, as their difference is the divisor. For a plot 200
// wide from 40 and times 0 to 100, t = 25 gives 90.
double trace_x(const TraceLayout& layout, const TraceChart& chart, double t) {
    const double t0 = chart.t.front(), t1 = chart.t.back();
    return layout.rect.left() + layout.rect.plot_w * (t - t0) / (t1 - t0);
}

double trace_y(const TraceLayout& layout, double v) {
    return _y_for(v, layout.temp_range.first, layout.temp_range.second, layout.rect);
}

void paint_trace_chart(QPainter& painter, int w, int h, const TraceChart& chart) {
    painter.setRenderHint(QPainter::Antialiasing);
    if (w <= 40 || h <= 40) return;
    draw_chart_background(painter, w, h);
    // Checked before any trace_x call, which reads both ends of the times; the background alone is
    // left showing.
    if (chart.t.size() < 2) return;
    const TraceLayout layout = trace_layout(*painter.device(), w, h, chart);
    const PlotRect& r = layout.rect;
    if (r.plot_w <= 10 || r.plot_h <= 10) return;

    painter.setFont(chart_font(ChartFont::Scale));
    for (int g = 0; g < 5; ++g) {
        const int gy = grid_row(r, g);
        painter.setPen(QPen(chart_colours::GRID, 1));
        painter.drawLine(r.left(), gy, r.left() + r.plot_w, gy);
        painter.setPen(QPen(chart_colours::SCALE_TEXT, 1));
        if (const auto& box = layout.scale_boxes[g])
            painter.drawText(*box, Qt::AlignRight | Qt::AlignVCenter, layout.scale[g]);
    }

    // The clip holds for the curves only; restoring lifts it again, or the legend and the texts
    // below would be cut off.
    painter.save();
    painter.setClipRect(QRect(r.left(), r.top(), r.plot_w, r.plot_h));
    painter.setPen(Qt::NoPen);
    for (const TraceBand& b : chart.bands) {
        QPolygonF area = polyline(layout, chart, b.high);
        const QPolygonF lower = polyline(layout, chart, b.low);
        // The lower edge is added backwards so that the outline runs round the band (h0 h1 h2 l2
        // l1 l0) instead of crossing itself.
        for (auto it = lower.rbegin(); it != lower.rend(); ++it) area << *it;
        painter.setBrush(shade(b.colour));
        painter.drawPolygon(area);
    }
    painter.setBrush(Qt::NoBrush);
    if (chart.mark_at && std::isfinite(*chart.mark_at)) {
        const double x = trace_x(layout, chart, *chart.mark_at);
        painter.setPen(QPen(chart_colours::MUTED_TEXT, 1, Qt::DotLine));
        painter.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
    }
    for (const TraceLine& l : chart.lines) {
        painter.setPen(QPen(l.colour, l.width));
        painter.drawPolyline(polyline(layout, chart, l.values));
    }
    painter.restore();

    painter.setFont(chart_font(ChartFont::Legend));
    for (std::size_t k = 0; k < chart.legend.size(); ++k) {
        const auto& box = layout.legend[k];
        if (!box) continue;
        painter.setPen(QPen(chart.legend[k].colour, 3));
        painter.drawLine(box->stroke);
        painter.setPen(QPen(chart_colours::LEGEND_TEXT, 1));
        painter.drawText(box->text, Qt::AlignLeft | Qt::AlignVCenter, chart.legend[k].text);
    }
    // Back to the font that the note and end label were measured and elided in.
    painter.setFont(chart_font(ChartFont::Scale));
    painter.setPen(QPen(chart.note_colour, 1));
    if (layout.note_box) painter.drawText(*layout.note_box, Qt::AlignLeft | Qt::AlignVCenter, layout.note);
    painter.setPen(QPen(chart_colours::MUTED_TEXT, 1));
    if (layout.end_box) painter.drawText(*layout.end_box, Qt::AlignRight | Qt::AlignVCenter, chart.end_label);
}

}  // namespace tuner
