// At 125 to 200 % display scaling without Qt's own scaling, the chart's fonts (in
// points) grew while its margins and label boxes (in pixels) did not: the top scale
// label read "04.9" for 105.0, the legend entries ran into each other, the right
// labels lost their "%" and the time labels were cut, at 96 DPI too by the chart's
// bottom edge. Every label must fit its box, stay inside the chart and clear of the
// others, whatever the DPI.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chart/chart_text_layout.h"
#include "chart/chart_texts.h"
#include "chart_fixture.h"

using chart_test::BACKGROUND;
using chart_test::canvas;
using chart_test::PaintScene;
using chart_test::point;
using chart_test::Scene;
using tuner::ChartFont;
using tuner::ChartMargins;
using tuner::ChartView;
using tuner::LabelWidths;
using tuner::Map;
using tuner::MarginTexts;

namespace {

constexpr int DPIS[] = {96, 120, 144, 192};

// The main window's live chart at the window's opening size of 1024 x 640: the chart's
// least height, and about as narrow as the window lets it be.
constexpr int MAIN_W = 996, MAIN_H = 180;

// `n` points a second apart up to 2026-12-17 08:22:50, PV rising by 0.1 a point to
// `last_pv`, SV and MV steady.
Scene live(std::size_t n, double last_pv, double sv, int mv) {
    Scene s;
    const QTime end(8, 22, 50);
    for (std::size_t i = 0; i < n; ++i) {
        const auto back = static_cast<int>(n - 1 - i);
        const std::string time = "2026-12-17 " + end.addSecs(-back).toString("HH:mm:ss").toStdString();
        s.points.push_back(point(last_pv - 0.1 * back, sv, std::to_string(mv) + "%", time));
    }
    return s;
}

Scene with_range(Scene s, double lo, double hi) {
    s.view.set_y_range(lo, hi);
    return s;
}

// QImage::pixel is slow for whole pictures.
QRgb pixel_at(const QImage& image, int x, int y) {
    return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
}

// What is wrong with the texts of `s` on a w x h chart painted at `dpi`; empty when
// nothing is. With `painted`, the chart is also painted, and every pixel outside the
// plot area (and the 6 px its markers may reach past it), the boxes and the frame
// (its antialiased line covers the edge rows and columns, the last two of each) must
// be background, so that the paint draws where the layout says.
std::string label_faults(const Scene& s, int w, int h, int dpi, bool painted) {
    std::ostringstream faults;
    const PaintScene p(s);
    const QImage device = canvas(1, 1, dpi);  // fonts are measured by the DPI alone
    const tuner::ChartTexts t = tuner::chart_texts(device, w, h, p.scene);
    const tuner::PlotRect& rect = t.rect;
    if (rect.plot_w <= 10 || rect.plot_h <= 10) return "no plot area left";

    // Each label's box; a legend entry's text box lies within the entry's.
    struct Placed {
        std::string name;
        QRect box, text_box;
        const QString& text;
        ChartFont font;
    };
    std::vector<Placed> placed;
    const auto place = [&](const std::string& name, const std::optional<QRect>& box, const QString& text,
                           ChartFont font, bool needed) {
        if (box)
            placed.push_back({name, *box, *box, text, font});
        else if (needed)
            faults << name << " left out; ";
    };
    for (std::size_t g = 0; g < 5; ++g) {
        const bool needed = g == 0 || g == 4;  // the range's ends
        place("left " + std::to_string(g), t.boxes.left[g], t.left[g], ChartFont::Scale, needed);
        place("right " + std::to_string(g), t.boxes.right[g], t.right[g], ChartFont::Scale, needed);
    }
    for (std::size_t k = 0; k < 3; ++k) {
        if (const auto& entry = t.boxes.legend[k])
            placed.push_back(
                {"legend " + std::to_string(k), entry->whole, entry->text, t.legend[k], ChartFont::Legend});
        else
            faults << "legend " << k << " left out; ";
    }
    place("first time", t.boxes.first_time, t.first_time, ChartFont::Scale, true);
    place("last time", t.boxes.last_time, t.last_time, ChartFont::Scale, true);

    const QRect widget(0, 0, w, h);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const Placed& a = placed[i];
        if (!widget.contains(a.box)) faults << a.name << " outside the chart; ";
        if (!a.box.contains(a.text_box)) faults << a.name << " text outside its entry; ";
        const QFontMetricsF metrics(tuner::chart_font(a.font), &device);
        const QRectF ink = metrics.boundingRect(a.text);
        const double advance = metrics.horizontalAdvance(a.text);
        if (a.text_box.width() < advance || a.text_box.width() < ink.width() ||
            a.text_box.height() < ink.height())
            faults << a.name << " '" << a.text.toStdString() << "' (" << advance << " x " << ink.height()
                   << ") cut by its " << a.text_box.width() << " x " << a.text_box.height() << " box; ";
        for (std::size_t j = i + 1; j < placed.size(); ++j)
            if (a.box.intersects(placed[j].box)) faults << a.name << " overlaps " << placed[j].name << "; ";
    }
    for (const auto& time : {t.boxes.first_time, t.boxes.last_time})
        if (time && time->top() <= rect.bottom()) faults << "a time label reaches into the plot area; ";

    if (painted) {
        QImage image = canvas(w, h, dpi);
        QPainter painter(&image);
        tuner::ChartPaintCache cache;
        tuner::paint_chart(painter, w, h, p.scene, cache);
        painter.end();
        const QRect curves = QRect(rect.left(), rect.top(), rect.plot_w, rect.plot_h).adjusted(-6, -6, 6, 6);
        int stray = 0;
        for (int y = 1; y < h - 2; ++y)
            for (int x = 1; x < w - 2; ++x)
                if (pixel_at(image, x, y) != BACKGROUND.rgb() && !curves.contains(x, y) &&
                    std::none_of(placed.begin(), placed.end(),
                                 [&](const Placed& b) { return b.box.contains(x, y); }))
                    ++stray;
        if (stray) faults << stray << " pixels drawn outside every box; ";
    }
    return faults.str();
}

struct LabelCase {
    std::string name;
    Scene scene;
    int w, h;
};

std::vector<LabelCase> main_window_cases() {
    const Scene pv_over_sv = live(300, 105.0, 100.0, 100);
    const std::vector<std::pair<std::string, Scene>> scenes = {
        {"auto_range", pv_over_sv},
        {"minus_10_to_110", with_range(pv_over_sv, -10.0, 110.0)},
        {"up_to_6553_5", with_range(live(300, 6553.5, 6000.0, 0), 0.0, 6553.5)},
        {"below_zero", with_range(live(300, -88.8, -90.0, 45), -888.8, 0.0)},
    };
    std::vector<LabelCase> cases;
    for (const auto& [name, scene] : scenes)
        for (const auto& [w, h] : {std::pair{MAIN_W, MAIN_H}, std::pair{1280, 320}})
            cases.push_back({name + "_" + std::to_string(w) + "x" + std::to_string(h), scene, w, h});
    return cases;
}

void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class MainWindowChart : public ::testing::TestWithParam<LabelCase> {};

TEST_P(MainWindowChart, EveryLabelFitsAndClearsTheOthersAtEveryDpi) {
    const LabelCase& c = GetParam();
    for (const int dpi : DPIS) EXPECT_EQ(label_faults(c.scene, c.w, c.h, dpi, true), "") << dpi << " DPI";
}

INSTANTIATE_TEST_SUITE_P(Cases, MainWindowChart, ::testing::ValuesIn(main_window_cases()),
                         [](const auto& info) { return info.param.name; });

// A chart at least as large as the main window's, its points, range, zoom window and
// time texts drawn from `seed`, at one of the DPIs.
struct RandomCase {
    Scene scene;
    int w, h, dpi;
};

RandomCase random_case(unsigned seed) {
    std::mt19937 rng(seed);
    const auto uniform = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    const auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const auto tenths = [](double v) { return std::round(v * 10.0) / 10.0; };
    RandomCase c;
    c.dpi = DPIS[integer(0, 3)];
    // Half of them close to the least size, where room runs short.
    const bool small = integer(0, 1);
    c.w = integer(MAIN_W, small ? 1100 : 2560);
    c.h = integer(MAIN_H, small ? 240 : 1000);
    const double lo = tenths(uniform(-999.9, 6000.0));
    const double hi = lo + tenths(uniform(0.1, 7000.0));
    const int n = integer(1, 60);
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0, 0));
    const int start_s = integer(0, 365 * 86400);
    for (int i = 0; i < n; ++i) {
        const auto maybe = [&](double v) {
            return integer(0, 9) ? std::optional<double>(tenths(v)) : std::nullopt;
        };
        Map p = point(maybe(uniform(lo, hi)), maybe(uniform(lo, hi)));
        if (integer(0, 9)) p["MV"] = std::to_string(integer(0, 100)) + "%";
        p["time"] = start.addSecs(start_s + i).toString("yyyy-MM-dd HH:mm:ss").toStdString();
        c.scene.points.push_back(p);
    }
    if (integer(0, 1)) c.scene.view.set_y_range(lo, hi);
    if (n > 2 && integer(0, 2) == 0) {
        auto& v = c.scene.view;
        v._x0 = uniform(0.0, n - 2.0);
        v._x1 = uniform(*v._x0 + 0.5, n - 1.0);
        v._y0 = lo;
        v._y1 = hi;
    }
    return c;
}

// The fixed cases above can be passed by a layout tuned to them; these cannot.
TEST(RandomCharts, EveryLabelFitsAndClearsTheOthers) {
    constexpr unsigned FIRST_SEED = 1, COUNT = 400;
    for (unsigned seed = FIRST_SEED; seed < FIRST_SEED + COUNT; ++seed) {
        const RandomCase c = random_case(seed);
        const std::string faults = label_faults(c.scene, c.w, c.h, c.dpi, false);
        EXPECT_EQ(faults, "") << "seed " << seed << ": " << c.w << " x " << c.h << " at " << c.dpi << " DPI";
    }
}

// The left margin is measured from the scale texts, and a live range moves with every
// poll: it must not make the plot area (and every curve) twitch.
TEST(ChartMarginsAtADpi, HoldStillWhileTheLiveRangeMoves) {
    for (const int dpi : DPIS) {
        const QImage device = canvas(1, 1, dpi);
        const ChartMargins m = chart_margins(tuner::measure_margin_texts(device, {24.9, 26.1}));
        for (const auto& range : {std::pair{-10.0, 110.0}, std::pair{-888.8, 0.0}, std::pair{0.0, 999.9}})
            EXPECT_EQ(chart_margins(tuner::measure_margin_texts(device, range)), m) << dpi << " DPI";
    }
}

// The reduced curves are kept for the geometry they were made for; the margins are
// part of it, as the same widget size gives another plot area at another DPI.
TEST(ChartPaintCacheAcrossDpis, IsNotReusedForOtherMargins) {
    const Scene s = live(300, 105.0, 100.0, 100);
    const PaintScene p(s);
    tuner::ChartPaintCache cache;
    const auto paint_at = [&](int dpi) {
        QImage image = canvas(MAIN_W, MAIN_H, dpi);
        QPainter painter(&image);
        tuner::paint_chart(painter, MAIN_W, MAIN_H, p.scene, cache);
        painter.end();
        return image;
    };
    paint_at(96);
    EXPECT_EQ(paint_at(192), chart_test::paint(s, MAIN_W, MAIN_H, false, 1, 192));
}

// On a screen of `dpi` DPI Qt scales the program's windows by dpi / 96 and leaves the
// logical DPI at 96 (test_high_dpi): the chart's markers, strokes and pens are in
// logical pixels, so on the device they grow with the DPI as its texts do, the
// markers composed for crowded columns as well as the ones drawn one by one.
// Measured as the PV colour's coverage summed across each, in device pixels.
TEST(ChartStrokesAtADpi, GrowWithTheScreensScale) {
    const tuner::PlotRect rect = chart_test::painted_plot_rect(live(3, 25.0, 25.0, 50), 300, 160);
    // Coverage of PV's colour (against the background, read in the green channel)
    // along a line of device pixels.
    const auto coverage = [](const QImage& image, QPoint from, QPoint step, int count) {
        const double background = BACKGROUND.green(), pv = QColor("#22d3ee").green();
        double sum = 0;
        for (int i = 0; i < count; ++i, from += step)
            sum += std::clamp((qGreen(pixel_at(image, from.x(), from.y())) - background) / (pv - background),
                              0.0, 1.0);
        return sum;
    };
    for (const int dpi : DPIS) {
        const double scale = dpi / 96.0;
        const auto device = [scale](double logical) { return static_cast<int>(logical * scale); };
        // A lone sample, and 3000 on one row: 30 samples stacked on every pixel of it.
        Scene lone, crowded;
        lone.points = {point(50.0)};
        for (int i = 0; i < 3000; ++i) crowded.points.push_back(point(50.0));
        for (Scene* s : {&lone, &crowded}) s->view.set_y_range(0.0, 100.0);
        const QImage one = chart_test::paint(lone, 300, 160, false, scale);
        const QImage many = chart_test::paint(crowded, 300, 160, false, scale);
        const double row = tuner::_y_for(50.0, 0.0, 100.0, rect), middle = rect.left() + rect.plot_w / 2.0;

        // A marker: a 6 x 6 circle outlined by a pen 2 wide, 8 across.
        const double across = coverage(one, {device(middle - 8), device(row + 0.5)}, {1, 0}, device(16));
        EXPECT_NEAR(across, 8 * scale, 1.0) << dpi << " DPI, a lone marker across";
        const double down = coverage(many, {device(middle), device(row - 8)}, {0, 1}, device(16));
        EXPECT_NEAR(down, 8 * scale, 1.5) << dpi << " DPI, stacked markers down";

        // The legend's PV stroke, 3 wide, across its middle.
        const tuner::ChartTexts texts =
            tuner::chart_texts(canvas(1, 1), 300, 160, chart_test::PaintScene(lone).scene);
        ASSERT_TRUE(texts.boxes.legend[0]) << dpi << " DPI";
        const QLine stroke = texts.boxes.legend[0]->stroke;
        const double thick =
            coverage(one, {device(stroke.x1() + 7), device(stroke.y1() - 4)}, {0, 1}, device(8));
        EXPECT_NEAR(thick, 3 * scale, 0.5) << dpi << " DPI, the legend stroke";
    }
}

// At 96 DPI the fonts fit the margins and legend steps the chart always had, and the
// time labels start where they did, 12 rows below the plot area.
TEST(ChartLayout, NinetySixDpiTextsKeepTheChartsLook) {
    const MarginTexts texts{14.0, 36.0, 31.4, 15.0};  // the fonts' lines and widest scale texts there
    const ChartMargins m = chart_margins(texts);
    EXPECT_EQ(m.left, 44);
    EXPECT_EQ(m.right, 44);
    EXPECT_EQ(m.top, 24);
    const auto rect = ChartView::_plot_rect(MAIN_W, MAIN_H, m);
    LabelWidths widths;
    widths.legend = {53.6, 55.0, 56.6};
    widths.first_time = widths.last_time = 118.0;
    const auto boxes = chart_text_boxes(rect, texts, widths);
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(boxes.legend[k]) << k;
        EXPECT_EQ(boxes.legend[k]->stroke, QLine(44 + 90 * k, 14, 58 + 90 * k, 14)) << k;
        EXPECT_EQ(boxes.legend[k]->text.left(), 62 + 90 * k) << k;
    }
    ASSERT_TRUE(boxes.left[0] && boxes.right[0]);
    EXPECT_EQ(*boxes.left[0], QRect(2, 17, 38, 14));
    EXPECT_EQ(*boxes.right[0], QRect(MAIN_W - 40, 17, 36, 14));
    ASSERT_TRUE(boxes.first_time && boxes.last_time);
    EXPECT_EQ(boxes.first_time->topLeft(), QPoint(44, rect.bottom() + 12));
    EXPECT_EQ(boxes.last_time->right(), 44 + rect.plot_w - 1);
    EXPECT_EQ(boxes.first_time->bottom(), MAIN_H - 3);  // clear of the frame
}

struct RowsCase {
    int plot_h;
    double scale_h;
    std::vector<int> labelled;  // grid rows with labels
};

void PrintTo(const RowsCase& c, std::ostream* os) {
    *os << c.plot_h << " rows, labels " << c.scale_h << " tall";
}

class ScaleLabelRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(ScaleLabelRows, ThinOutWhereRowsAreCloserThanALabelIsTall) {
    const RowsCase& c = GetParam();
    const auto rect = ChartView::_plot_rect(400, 24 + c.plot_h + 22, chart_test::MARGINS);
    const auto boxes = chart_text_boxes(rect, MarginTexts{c.scale_h, 30, 30, 15}, LabelWidths{});
    std::vector<int> left, right;
    for (int g = 0; g < 5; ++g) {
        if (boxes.left[g]) left.push_back(g);
        if (boxes.right[g]) right.push_back(g);
    }
    EXPECT_EQ(left, c.labelled);
    EXPECT_EQ(right, c.labelled);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScaleLabelRows,
                         ::testing::Values(RowsCase{100, 14, {0, 1, 2, 3, 4}},
                                           RowsCase{100, 25, {0, 1, 2, 3, 4}},  // touching, not overlapping
                                           RowsCase{98, 25, {0, 2, 4}},         // rows 24 or 25 apart
                                           RowsCase{40, 25, {0, 4}}, RowsCase{20, 25, {0}}));

struct LegendCase {
    const char* name;
    int plot_w;
    std::array<double, 3> widths;
    std::vector<int> x;  // the entries' strokes, from the left; fewer when some are left out
};

void PrintTo(const LegendCase& c, std::ostream* os) { *os << c.name; }

class LegendSteps : public ::testing::TestWithParam<LegendCase> {};

TEST_P(LegendSteps, KeepNinetyPixelsWhereTheyCanAndMakeRoomForLongTexts) {
    const LegendCase& c = GetParam();
    const auto rect = ChartView::_plot_rect(44 + c.plot_w + 44, 200, chart_test::MARGINS);
    LabelWidths widths;
    widths.legend = c.widths;
    const auto boxes = chart_text_boxes(rect, MarginTexts{14, 30, 30, 15}, widths);
    std::vector<int> x;
    for (const auto& entry : boxes.legend)
        if (entry) x.push_back(entry->stroke.x1());
    EXPECT_EQ(x, c.x);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LegendSteps,
    ::testing::Values(LegendCase{"short_texts", 900, {54, 55, 57}, {44, 134, 224}},
                      LegendCase{"long_texts", 900, {110, 105.5, 110}, {44, 187, 326}},
                      LegendCase{"closer_where_90_px_do_not_fit", 240, {50, 50, 50}, {44, 127, 210}},
                      LegendCase{"the_last_left_out", 240, {55, 55, 55}, {44, 134}},
                      LegendCase{"none_on_a_sliver", 40, {70, 70, 70}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct TimeCase {
    const char* name;
    int plot_w;
    bool first, last;
};

class TimeLabelRoom : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeLabelRoom, TheFirstGoesBeforeTheLast) {
    const TimeCase& c = GetParam();
    const auto rect = ChartView::_plot_rect(44 + c.plot_w + 44, 200, chart_test::MARGINS);
    LabelWidths widths;
    widths.first_time = 100.2;
    widths.last_time = 110.0;
    const auto boxes = chart_text_boxes(rect, MarginTexts{14, 30, 30, 15}, widths);
    EXPECT_EQ(boxes.first_time.has_value(), c.first);
    EXPECT_EQ(boxes.last_time.has_value(), c.last);
    if (boxes.first_time) {
        EXPECT_EQ(*boxes.first_time, QRect(44, rect.bottom() + 12, 101, 14));
    }
    if (boxes.last_time) {
        EXPECT_EQ(*boxes.last_time, QRect(44 + c.plot_w - 110, rect.bottom() + 12, 110, 14));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TimeLabelRoom,
                         ::testing::Values(TimeCase{"both", 219, true, true},
                                           TimeCase{"too_close_for_both", 218, false, true},
                                           TimeCase{"only_the_last", 110, false, true},
                                           TimeCase{"neither", 109, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
