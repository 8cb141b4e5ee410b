// The small charts of curves over time: in pixels at the screen's scalings, every curve
// and band stays inside its plot area and two settings' curves are told apart; their
// texts fit the chart and clear each other at any size, the later ones giving way.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include <QImage>
#include <QPainter>

#include "chart/chart_style.h"
#include "chart/trace_chart.h"
#include "chart_fixture.h"

namespace {

using tuner::TraceChart;
namespace colours = tuner::chart_colours;

// A set-value change from 100 to 110 degC at 100 s and a load at 900 s: the first
// settings swing, the second settle; each with its band, SV under them.
TraceChart two_settings() {
    TraceChart c;
    std::vector<double> sv, first, second, first_low, first_high, second_low, second_high;
    for (int k = 0; k < 300; ++k) {
        const double t = 6.0 * k;
        c.t.push_back(t);
        sv.push_back(t < 100.0 ? 100.0 : 110.0);
        const double after = std::max(0.0, t - 100.0), load = std::max(0.0, t - 900.0);
        first.push_back(110.0 - 10.0 * std::exp(-after / 250.0) * std::cos(after / 90.0) -
                        4.0 * load / 150.0 * std::exp(1.0 - load / 150.0));
        second.push_back(100.0 + 10.0 * (1.0 - std::exp(-after / 70.0)) -
                         1.5 * load / 60.0 * std::exp(1.0 - load / 60.0));
        first_low.push_back(first.back() - 0.6), first_high.push_back(first.back() + 0.6);
        second_low.push_back(second.back() - 0.4), second_high.push_back(second.back() + 0.4);
    }
    c.bands = {{first_low, first_high, colours::FIRST_SETTINGS},
               {second_low, second_high, colours::SECOND_SETTINGS}};
    c.lines = {
        {sv, colours::SV, 1}, {first, colours::FIRST_SETTINGS, 2}, {second, colours::SECOND_SETTINGS, 2}};
    c.legend = {{QStringLiteral("推荐参数"), colours::SECOND_SETTINGS},
                {QStringLiteral("当前参数"), colours::FIRST_SETTINGS},
                {QStringLiteral("SV"), colours::SV}};
    c.mark_at = 900.0;
    c.note = QStringLiteral("超调 0%，调节时间 5.3 分钟");
    c.note_colour = colours::SECOND_SETTINGS;
    c.end_label = QStringLiteral("30 分钟");
    return c;
}

bool near(QRgb p, const QColor& c, int tolerance = 40) {
    return std::abs(qRed(p) - c.red()) <= tolerance && std::abs(qGreen(p) - c.green()) <= tolerance &&
           std::abs(qBlue(p) - c.blue()) <= tolerance;
}

QRect device(const QRect& r, double scale) {
    return QRect(
        QPoint(static_cast<int>(std::floor(r.left() * scale)), static_cast<int>(std::floor(r.top() * scale))),
        QPoint(static_cast<int>(std::ceil((r.right() + 1) * scale)) - 1,
               static_cast<int>(std::ceil((r.bottom() + 1) * scale)) - 1));
}

struct Size {
    int w, h, dpi;
    double scale;
};
std::ostream& operator<<(std::ostream& os, const Size& s) {
    return os << s.w << "x" << s.h << " at " << s.dpi << " DPI, scale " << s.scale;
}

class TraceChartPixels : public ::testing::TestWithParam<Size> {};

TEST_P(TraceChartPixels, CurvesStayInTheirPlotAndTheSettingsAreToldApart) {
    const Size s = GetParam();
    const TraceChart chart = two_settings();
    QImage image = chart_test::canvas(s.w, s.h, s.dpi, s.scale);
    {
        QPainter painter(&image);
        tuner::paint_trace_chart(painter, s.w, s.h, chart);
    }
    const tuner::TraceLayout layout = tuner::trace_layout(image, s.w, s.h, chart);
    const tuner::PlotRect& r = layout.rect;
    const QRect plot = device(QRect(r.left(), r.top(), r.plot_w, r.plot_h), s.scale);
    std::vector<QRect> texts;
    for (const auto& box : layout.legend)
        if (box) texts.push_back(device(box->whole, s.scale).adjusted(-1, -2, 1, 2));
    if (layout.note_box) texts.push_back(device(*layout.note_box, s.scale).adjusted(-1, -1, 1, 1));

    struct Seen {
        int inside = 0, outside = 0;
        std::vector<double> row_sum, rows;  // per column of the plot
    };
    const QColor curves[] = {colours::FIRST_SETTINGS, colours::SECOND_SETTINGS, colours::SV};
    Seen seen[3];
    for (Seen& k : seen) k.row_sum.assign(image.width(), 0.0), k.rows.assign(image.width(), 0.0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            for (int k = 0; k < 3; ++k) {
                if (!near(image.pixel(x, y), curves[k])) continue;
                const QPoint p(x, y);
                bool in_text = false;
                for (const QRect& t : texts) in_text = in_text || t.contains(p);
                if (in_text) continue;
                if (plot.contains(p)) {
                    ++seen[k].inside;
                    seen[k].row_sum[x] += y, seen[k].rows[x] += 1;
                } else {
                    ++seen[k].outside;
                }
            }
    // SV, thin and under the others, shows where no response holds it.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(seen[k].outside, 0) << "curve " << k << " outside its plot";
    for (int k = 0; k < 2; ++k) EXPECT_GT(seen[k].inside, plot.width() / 2) << "settings " << k << " drawn";
    EXPECT_GT(seen[2].inside, 0) << "SV drawn";
    // Where both settings' curves are drawn, they lie apart in most columns of the
    // change and the load.
    int both = 0, apart = 0;
    for (int x = plot.left(); x <= plot.right(); ++x) {
        if (seen[0].rows[x] == 0 || seen[1].rows[x] == 0) continue;
        ++both;
        const double a = seen[0].row_sum[x] / seen[0].rows[x], b = seen[1].row_sum[x] / seen[1].rows[x];
        if (std::fabs(a - b) >= 2.0 * s.scale) ++apart;
    }
    EXPECT_GT(both, plot.width() / 3);
    EXPECT_GT(apart, both / 4);
}

INSTANTIATE_TEST_SUITE_P(Screens, TraceChartPixels,
                         ::testing::Values(Size{193, 87, 96, 1.0}, Size{193, 87, 144, 1.5},
                                           Size{193, 87, 120, 1.25}, Size{400, 160, 96, 1.0},
                                           Size{400, 160, 192, 2.0}, Size{110, 62, 96, 1.0}));

// The colours that share a chart stand apart from each other and from the background:
// the two settings and SV, and the records and the model.
TEST(TraceChartColours, StandApart) {
    const std::vector<std::vector<QColor>> charts{
        {colours::FIRST_SETTINGS, colours::SECOND_SETTINGS, colours::SV, colours::BACKGROUND},
        {colours::PV, colours::MODEL, colours::BACKGROUND}};
    for (const auto& together : charts)
        for (const QColor& a : together)
            for (const QColor& b : together) {
                if (a == b) continue;
                const int d = std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                              std::abs(a.blue() - b.blue());
                EXPECT_GT(d, 120) << a.name().toStdString() << " and " << b.name().toStdString();
            }
}

bool disjoint(const std::vector<QRect>& boxes) {
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            if (boxes[i].intersects(boxes[j])) return false;
    return true;
}

// At every size that has a plot area, from small to large, and every DPI the texts stay inside the chart and
// apart from each other and from the plot's lowest row; the later legend entries give
// way first, the end label before the note, and the note is elided last.
TEST(TraceChartTexts, FitAndClearEachOtherAtEverySize) {
    const TraceChart chart = two_settings();
    for (const int dpi : {96, 120, 144, 192})
        for (int w = 60; w <= 420; w += 20)
            for (int h = 50; h <= 200; h += 30) {
                const QImage device = chart_test::canvas(1, 1, dpi);
                const tuner::TraceLayout l = tuner::trace_layout(device, w, h, chart);
                if (l.rect.plot_w <= 10 || l.rect.plot_h <= 10) continue;  // nothing but the frame is drawn
                const QRect whole(0, 0, w, h);
                std::vector<QRect> boxes;
                bool gone = false;
                for (const auto& box : l.legend) {
                    if (!box) {
                        gone = true;
                        continue;
                    }
                    EXPECT_FALSE(gone) << "an entry after one that gave way, " << w << "x" << h << " " << dpi;
                    boxes.push_back(box->whole);
                }
                if (l.note_box) boxes.push_back(*l.note_box);
                if (l.end_box) {
                    EXPECT_TRUE(l.note_box)
                        << "the end label before the note, " << w << "x" << h << " " << dpi;
                    boxes.push_back(*l.end_box);
                }
                for (const auto& box : l.scale_boxes)
                    if (box) boxes.push_back(*box);
                for (const QRect& b : boxes) EXPECT_TRUE(whole.contains(b)) << w << "x" << h << " " << dpi;
                EXPECT_TRUE(disjoint(boxes)) << w << "x" << h << " " << dpi;
                if (l.note_box) {
                    EXPECT_GT(l.note_box->top(), l.rect.bottom()) << w << "x" << h << " " << dpi;
                }
                for (const auto& box : l.legend) {
                    if (box) {
                        EXPECT_LT(box->whole.bottom(), l.rect.top()) << w << "x" << h << " " << dpi;
                    }
                }
            }
    // Wide enough, everything shows, the note whole.
    const tuner::TraceLayout wide = tuner::trace_layout(chart_test::canvas(1, 1), 400, 160, chart);
    for (const auto& box : wide.legend) EXPECT_TRUE(box);
    EXPECT_TRUE(wide.end_box);
    EXPECT_EQ(wide.note, chart.note);
}

// The recommendation box under wine at 150 % gave its prediction some 186 px (279 device
// pixels), in which the plot alone had no room for the recommended settings' figures: the
// note takes the scale's column beneath the plot too, and stays whole.
TEST(TraceChartTexts, TheNoteOfANarrowChartIsWhole) {
    const TraceChart chart = two_settings();
    for (const auto& [dpi, w] : {std::pair{96, 186}, std::pair{144, 279}}) {
        const tuner::TraceLayout l =
            tuner::trace_layout(chart_test::canvas(1, 1, dpi), w, 110 * dpi / 96, chart);
        EXPECT_EQ(l.note, chart.note) << dpi;
        ASSERT_TRUE(l.note_box) << dpi;
        EXPECT_LT(l.note_box->left(), l.rect.left()) << dpi;
    }
}

// A chart too small for anything shows nothing; one too small for a plot shows only its
// background and frame.
TEST(TraceChartTexts, TooSmallChartsShowLittleOrNothing) {
    const TraceChart chart = two_settings();
    for (const auto& [w, h, background] : {std::tuple{40, 80, false}, std::tuple{80, 40, false},
                                           std::tuple{45, 80, true}, std::tuple{80, 45, true}}) {
        QImage image = chart_test::canvas(w, h);
        {
            QPainter painter(&image);
            tuner::paint_trace_chart(painter, w, h, chart);
        }
        int magenta = 0, others = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb p = image.pixel(x, y);
                if (near(p, Qt::magenta, 0))
                    ++magenta;
                else if (!near(p, colours::BACKGROUND, 8) && !near(p, colours::FRAME, 40))
                    ++others;
            }
        EXPECT_EQ(magenta, background ? 0 : w * h) << w << "x" << h;
        EXPECT_EQ(others, 0) << w << "x" << h;
    }
}

}  // namespace
