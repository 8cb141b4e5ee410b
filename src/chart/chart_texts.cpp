/*
 * Turns a scene into the strings one chart paint shows and the boxes they go in, measured with
 * fonts set up for the device painted on. The steps depend on each other in order: scale texts and
 * line heights give the margins, the margins give the plot area, and that area with the remaining
 * text widths gives the boxes. Measuring the margins alone runs through the same helper, so equal
 * devices and temperature ranges give equal margins. No state is kept between calls.
 */
#include "chart/chart_texts.h"

#include <algorithm>

#include <QFontMetricsF>

#include "chart/chart_layout.h"

namespace tuner {

namespace {

template <std::size_t N>
std::array<QString, N> qstrings(const std::array<std::string, N>& texts) {
    std::array<QString, N> out;
    for (std::size_t i = 0; i < N; ++i) out[i] = QString::fromStdString(texts[i]);
    return out;
}

template <std::size_t N>
double widest(const QFontMetricsF& metrics, const std::array<QString, N>& texts) {
    double w = 0;
    for (const QString& text : texts) w = std::max(w, text_width(metrics, text));
    return w;
}

// The scale and legend fonts on one device.
struct Metrics {
    QFontMetricsF scale, legend;
    explicit Metrics(const QPaintDevice& device)
        : scale(chart_font(ChartFont::Scale), &device), legend(chart_font(ChartFont::Legend), &device) {}
};

MarginTexts margin_texts(const Metrics& metrics, const std::array<QString, 5>& left) {
    MarginTexts texts;
    texts.scale_h = metrics.scale.height();
    texts.left_w = std::max(text_width(metrics.scale, QStringLiteral("-888.8")), widest(metrics.scale, left));
    // Needs no minimum width: these texts depend on no range, so their width is fixed for a given
    // device.
    texts.right_w = widest(metrics.scale, qstrings(right_scale_texts()));
    texts.legend_h = metrics.legend.height();
    return texts;
}

}  // namespace

double text_width(const QFontMetricsF& metrics, const QString& text) {
    const QRectF ink = metrics.boundingRect(text);
    // Ink left of the origin adds to the width, while a gap there is not subtracted: with advance
    // 30, ink from -2 to 31 needs 33, ink from 2 to 29 needs 30.
    return std::max(metrics.horizontalAdvance(text), ink.right() - std::min(0.0, ink.left()));
}

QFont chart_font(ChartFont which) {
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPointSize(which == ChartFont::Scale ? 8 : which == ChartFont::Legend ? 9 : 12);
    font.setWeight(QFont::Normal);
    return font;
}

MarginTexts measure_margin_texts(const QPaintDevice& device, std::pair<double, double> temp_range) {
    return margin_texts(Metrics(device), qstrings(left_scale_texts(temp_range)));
}

ChartTexts chart_texts(const QPaintDevice& device, int w, int h, const ChartScene& scene) {
    const Metrics metrics(device);
    ChartTexts t;
    t.left = qstrings(left_scale_texts(scene.temp_range));
    t.right = qstrings(right_scale_texts());
    const MarginTexts margins = margin_texts(metrics, t.left);
    t.rect = ChartView::_plot_rect(w, h, chart_margins(margins));
    t.legend = qstrings(legend_texts(scene.samples));
    const auto [first, last] = time_label_indices(scene.x_range, scene.samples.size());
    const auto time_of = [&](long long i) {
        // The index must not be negative, as the cast would wrap it to a huge one.
        return QString::fromStdString(point_text(scene.points.point(static_cast<std::size_t>(i)), "time"));
    };
    t.first_time = time_of(first);
    t.last_time = time_of(last);

    LabelWidths widths;
    for (std::size_t k = 0; k < widths.legend.size(); ++k)
        widths.legend[k] = text_width(metrics.legend, t.legend[k]);
    widths.first_time = text_width(metrics.scale, t.first_time);
    widths.last_time = text_width(metrics.scale, t.last_time);
    // Takes the same margin texts that shaped t.rect, as the boxes rely on those margins.
    t.boxes = chart_text_boxes(t.rect, margins, widths);
    return t;
}

}  // namespace tuner
