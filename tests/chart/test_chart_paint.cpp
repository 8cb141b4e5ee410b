#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "chart/curve_chart_widget.h"
#include "chart/device_grid.h"
#include "chart/marker_sprites.h"
#include "chart_fixture.h"
#include "synthetic_history.h"

using chart_test::BACKGROUND;
using chart_test::canvas;
using chart_test::differing_pixels;
using chart_test::paint;
using chart_test::painted_plot_rect;
using chart_test::point;
using chart_test::Scene;
using tuner::Map;

namespace {

bool all_pixels(const QImage& image, const QRect& area, QRgb colour) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != colour) return false;
    return true;
}

QRect interior(const QImage& image) { return image.rect().adjusted(2, 2, -2, -2); }

Scene constant(std::size_t n, double temp = 25.0) {
    Scene s;
    for (std::size_t i = 0; i < n; ++i) s.points.push_back(point(temp, temp, "50%", "t" + std::to_string(i)));
    return s;
}

// Noisy curves with the cases the painting treats specially: gaps in each curve, PV
// equal to SV, MV texts that do not read, a time missing.
Scene noisy(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.5);
    Scene s;
    for (std::size_t i = 0; i < n; ++i) {
        const double sv = i < n / 2 ? 60.0 : 80.0;
        const double pv = sv - 20.0 * std::exp(-static_cast<double>(i % (n / 2)) / 40.0) + noise(rng);
        Map p =
            point(i % 17 == 5 ? std::nullopt : std::optional<double>(i % 11 == 0 ? sv : pv),
                  i % 23 == 7 ? std::nullopt : std::optional<double>(sv),
                  i % 13 == 3 ? "bad" : std::to_string(static_cast<int>(50 + 40 * std::sin(i / 9.0))) + "%");
        if (i % 31 != 0) p["time"] = "2024-05-01 08:" + std::to_string(i / 60) + ":" + std::to_string(i % 60);
        s.points.push_back(p);
    }
    return s;
}

Scene with(Scene s, const std::function<void(Scene&)>& change) {
    change(s);
    return s;
}

}  // namespace

TEST(ChartPaint, BackgroundAndFrameCoverTheWholeWidget) {
    const QImage image = paint(constant(3), 200, 150);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_NE(image.pixel(x, y), QColor(Qt::magenta).rgb()) << x << "," << y;
    EXPECT_EQ(image.pixel(5, 145), BACKGROUND.rgb());
    // The 1 px frame at the edges: between background and frame colour.
    for (const QPoint at : {QPoint(100, 0), QPoint(0, 75), QPoint(100, 149)}) {
        const QRgb p = image.pixel(at);
        EXPECT_NE(p, BACKGROUND.rgb()) << at.x() << "," << at.y();
        EXPECT_GT(qRed(p), BACKGROUND.red());
        EXPECT_LE(qRed(p), 0x22);
    }
}

TEST(ChartPaint, NoDataShowsOnlyTheCentredText) {
    for (const int w : {300, 60}) {
        const QImage image = paint(Scene{}, w, 200);
        const QRect text_band(0, 80, w, 40);
        EXPECT_FALSE(all_pixels(image, text_band.intersected(interior(image)), BACKGROUND.rgb())) << w;
        EXPECT_TRUE(all_pixels(image, QRect(2, 2, w - 4, 70), BACKGROUND.rgb())) << w;
        EXPECT_TRUE(all_pixels(image, QRect(2, 130, w - 4, 68), BACKGROUND.rgb())) << w;
    }
}

enum class Shows { Nothing, FrameOnly, Plot };

struct SizeCase {
    int w, h;
    bool plot_sized;  // w and h are the plot area's: the measured margins come on top
    bool with_points;
    Shows shows;
};

class SizeGuard : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeGuard, SmallWidgetsDrawLess) {
    auto [w, h, plot_sized, with_points, shows] = GetParam();
    const Scene scene = with_points ? constant(5) : Scene{};
    if (plot_sized) {
        const tuner::ChartMargins m = painted_plot_rect(scene, w, h).margins;
        w += m.left + m.right;
        h += m.top + m.bottom;
    }
    const QImage image = paint(scene, w, h);
    switch (shows) {
        case Shows::Nothing:
            EXPECT_TRUE(all_pixels(image, image.rect(), QColor(Qt::magenta).rgb()));
            break;
        case Shows::FrameOnly:
            EXPECT_NE(image.pixel(w / 2, 0), BACKGROUND.rgb());
            EXPECT_TRUE(all_pixels(image, interior(image), BACKGROUND.rgb()));
            break;
        case Shows::Plot:
            EXPECT_FALSE(all_pixels(image, interior(image), BACKGROUND.rgb()));
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SizeGuard,
                         ::testing::Values(SizeCase{40, 200, false, true, Shows::Nothing},
                                           SizeCase{200, 40, false, false, Shows::Nothing},
                                           SizeCase{41, 41, false, false, Shows::Plot},  // the no-data text
                                           SizeCase{10, 154, true, true, Shows::FrameOnly},
                                           SizeCase{112, 10, true, true, Shows::FrameOnly},
                                           SizeCase{11, 11, true, true, Shows::Plot}));

TEST(ChartPaint, HighlightOfOnePointHasZeroWidthAndEndsAreClamped) {
    // 200 x 150: plot 112 wide from (44, 24); row 37 is clear of grid, curves and labels.
    const int row = 37;
    Scene one = constant(1);
    one.highlight = {{0, 0}};
    const QImage single = paint(one, 200, 150);
    const int middle = 44 + 112 / 2;
    EXPECT_GT(qBlue(single.pixel(middle, row)), BACKGROUND.blue() + 40);  // the edge line
    EXPECT_EQ(single.pixel(middle + 3, row), BACKGROUND.rgb());           // no fill beside it
    EXPECT_EQ(single.pixel(middle - 4, row), BACKGROUND.rgb());

    Scene five = constant(5);
    five.highlight = {{2, 99}};  // clamped to 2..4: columns 100..156
    const QImage ranged = paint(five, 200, 150);
    const QRgb fill = ranged.pixel(130, row);
    EXPECT_NE(fill, BACKGROUND.rgb());
    EXPECT_GT(qBlue(fill), BACKGROUND.blue());
    EXPECT_EQ(ranged.pixel(96, row), BACKGROUND.rgb());
    EXPECT_EQ(ranged.pixel(158, row), BACKGROUND.rgb());
}

TEST(ChartPaint, HighlightEdgesFollowTheZoomWindow) {
    // 188 x 146: plot 100 wide from (44, 24). Samples 2 to 6 of 11 visible put sample i
    // on column 44 + 25 (i - 2): the highlight of samples 3..5 runs from 69 to 119.
    // Only MV, at 100 % on row 24, so row 60 is clear of curves and grid lines.
    Scene s;
    for (int i = 0; i <= 10; ++i) s.points.push_back(point(std::nullopt, std::nullopt, "100%"));
    s.view._x0 = 2.0, s.view._x1 = 6.0, s.view._y0 = 0.0, s.view._y1 = 100.0;
    s.highlight = {{3, 5}};
    const QImage image = paint(s, 188, 146);
    const int row = 60;
    const auto blue = [&](int x) { return qBlue(image.pixel(x, row)); };
    EXPECT_GT(blue(69), BACKGROUND.blue() + 40);  // the edge lines
    EXPECT_GT(blue(119), BACKGROUND.blue() + 40);
    EXPECT_GT(blue(94), BACKGROUND.blue());  // the fill between them
    EXPECT_LT(blue(94), BACKGROUND.blue() + 40);
    EXPECT_EQ(image.pixel(66, row), BACKGROUND.rgb());  // nothing beyond them
    EXPECT_EQ(image.pixel(122, row), BACKGROUND.rgb());
}

TEST(ChartPaint, HoverMarkersAreOutlinedInWhiteOnlyForAValidIndex) {
    // Temperatures 0..100 fixed, 5 points on 112 columns: sample 2 at column 100; the
    // hover circle around PV 50 reaches 4 rows above it.
    Scene s = constant(5, 50.0);
    s.view.set_y_range(0.0, 100.0);
    for (auto& p : s.points) p["SV"] = 90.0;
    const QImage plain = paint(s, 200, 150);
    s.hover = 2;
    const QImage hovered = paint(s, 200, 150);
    const int pv_row = static_cast<int>(tuner::_y_for(50.0, 0.0, 100.0, painted_plot_rect(s, 200, 150)));
    const QRgb rim = hovered.pixel(100, pv_row - 4);
    EXPECT_GT(qRed(rim), 200);
    EXPECT_GT(qGreen(rim), 200);
    EXPECT_GT(qBlue(rim), 200);
    s.hover = 5;
    EXPECT_EQ(paint(s, 200, 150), plain);
}

TEST(ChartPaint, TheWidgetPaintsWhatThePaintFunctionDoes) {
    Scene s = noisy(120, 3);
    s.highlight = {{10, 40}};
    tuner::CurveChartWidget widget;
    widget.resize(400, 220);
    widget.set_data(s.points);
    widget.set_highlight(10, 40);
    QImage rendered = canvas(400, 220);
    widget.render(&rendered, QPoint(), QRegion(), QWidget::RenderFlags());
    // The widget paints with its own fonts' DPI, whatever the image's, and its hover
    // and zoom maths take the plot area of that paint.
    EXPECT_EQ(rendered, paint(s, 400, 220, false, 1, widget.logicalDpiY()));
    EXPECT_EQ(widget.plot_rect().margins, painted_plot_rect(s, 400, 220, widget.logicalDpiY()).margins);
}

struct SameCase {
    const char* name;
    Scene scene;
    int w, h;
};

class ReducedPaint : public ::testing::TestWithParam<SameCase> {};

// With at most one sample per pixel column nothing is merged: the fast paint must
// give exactly the pixels of drawing every sample, skipping only what is off the widget.
TEST_P(ReducedPaint, MatchesThePerSampleDrawingExactly) {
    const auto& c = GetParam();
    const QImage fast = paint(c.scene, c.w, c.h);
    const QImage reference = paint(c.scene, c.w, c.h, true);
    EXPECT_EQ(differing_pixels(fast, reference, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReducedPaint,
    ::testing::Values(SameCase{"live_chart", with(noisy(300, 1), [](Scene& s) { s.hover = 77; }), 640, 300},
                      SameCase{"highlighted",
                               with(noisy(300, 2),
                                    [](Scene& s) {
                                        s.highlight = {{50, 120}};
                                    }),
                               640, 300},
                      SameCase{"zoomed_in_curves_run_into_the_margins",
                               with(noisy(300, 3),
                                    [](Scene& s) {
                                        s.view._x0 = 50.3, s.view._x1 = 90.7, s.view._y0 = 55.0,
                                        s.view._y1 = 70.0;
                                        s.highlight = {{40, 60}};
                                    }),
                               640, 300},
                      SameCase{"deep_zoom_far_samples_beyond_int_range",
                               with(noisy(300, 4),
                                    [](Scene& s) {
                                        s.view._x0 = 150.0, s.view._x1 = 150.0 + 1e-6, s.view._y0 = 50.0,
                                        s.view._y1 = 90.0;
                                        s.highlight = {{0, 299}};
                                        s.hover = 150;
                                    }),
                               640, 300},
                      SameCase{"single_point", constant(1), 300, 200},
                      SameCase{"two_points", constant(2), 300, 200},
                      SameCase{"non_finite_values",
                               with(noisy(100, 5),
                                    [](Scene& s) {
                                        s.points[10]["PV"] = "inf";
                                        s.points[11]["SV"] = "nan";
                                        s.points[12]["MV"] = "-inf%";
                                    }),
                               400, 200}),
    [](const auto& info) { return info.param.name; });

TEST(CurveReduction, OneColumnBecomesASpanAndStackedMarkersAndOffWidgetPartsGo) {
    const std::vector<QPointF> points = {{10.2, 20.0}, {10.7, 30.9},  {10.9, 20.5}, {10.1, 25.0},
                                         {11.0, 25.0}, {500.0, 25.0}, {900.0, 80.0}};
    const auto curve = tuner::reduce_curve(points, 100, 50);
    const auto at = [&](std::size_t i) {
        return std::make_tuple(curve.markers[i].at, curve.markers[i].count);
    };
    ASSERT_EQ(curve.markers.size(), 4u);
    EXPECT_EQ(at(0), std::make_tuple(QPoint(10, 20), 2));
    EXPECT_EQ(at(1), std::make_tuple(QPoint(10, 25), 1));
    EXPECT_EQ(at(2), std::make_tuple(QPoint(10, 30), 1));
    EXPECT_FALSE(curve.markers[0].lone);
    EXPECT_EQ(at(3), std::make_tuple(QPoint(11, 25), 1));
    EXPECT_TRUE(curve.markers[3].lone);
    // The column's chain of vertical segments, then the flat steps to 11 and to 500
    // (clipped to the widget); the far segment 500 -> 900 is off the widget.
    EXPECT_EQ(curve.spans, (std::vector<QRect>{{9, 19, 2, 12}, {9, 24, 3, 2}, {10, 24, 90, 2}}));
    EXPECT_TRUE(curve.lines.empty());
    EXPECT_EQ(curve.points, points.size());
}

// Crowded columns: markers on the same pixel are composed once, pre-stacked, which only
// approximates their antialiased edges; spans and lines must still land exactly.
// Markers are composed at the device's own scale, where a window at a fractional
// scale or offset begins a fraction of a device pixel in.
struct CrowdedCase {
    const char* name;
    std::size_t samples;
    int w, h;
    double scale;
    double offset;  // device pixels the chart begins to the right of and below a whole one
};

class CrowdedPaint : public ::testing::TestWithParam<CrowdedCase> {};

TEST_P(CrowdedPaint, LooksLikeThePerSampleDrawing) {
    const auto& c = GetParam();
    Scene s;
    s.points = tuner::synthetic_history(c.samples);
    s.highlight = {{static_cast<long long>(c.samples) * 3 / 4, static_cast<long long>(c.samples) - 1}};
    const QImage fast = paint(s, c.w, c.h, false, c.scale, 96, c.offset);
    const QImage reference = paint(s, c.w, c.h, true, c.scale, 96, c.offset);
    const int differing = differing_pixels(fast, reference, 16);
    EXPECT_LE(differing, fast.width() * fast.height() / 100);
    RecordProperty("pixels_beyond_tolerance", differing);
}

// A day of history would take the reference drawing seconds; a third of a day already
// crowds 17 samples onto every column of a wide preview.
INSTANTIATE_TEST_SUITE_P(
    Cases, CrowdedPaint,
    ::testing::Values(CrowdedCase{"preview", 20000, 1280, 640, 1, 0},
                      CrowdedCase{"at_125_percent", 4000, 400, 200, 1.25, 0},
                      CrowdedCase{"at_150_percent", 4000, 400, 200, 1.5, 0},
                      CrowdedCase{"at_175_percent", 4000, 400, 200, 1.75, 0},
                      CrowdedCase{"at_200_percent", 4000, 400, 200, 2, 0},
                      // A child widget at an odd position of a window
                      // at 150 %, and at a quarter pixel at 125 %.
                      CrowdedCase{"half_a_pixel_in_at_150_percent", 4000, 400, 200, 1.5, 0.5},
                      CrowdedCase{"a_quarter_pixel_in_at_125_percent", 4000, 400, 200, 1.25, 0.25}),
    [](const auto& info) { return info.param.name; });

// The picture under the hover markers is kept between paints: whatever changed since,
// a paint with the cache must draw what a paint without it draws.
TEST(CachedPaint, DrawsWhatAFreshPaintDraws) {
    Scene s;
    s.points = tuner::synthetic_history(3000);
    s.highlight = {{100, 900}};
    const chart_test::PaintScene day(s);
    struct Step {
        const char* change;
        std::function<void(tuner::ChartScene&)> apply;
        double scale;
        int dpi;
    };
    const std::vector<Step> steps = {
        {"first paint", [](tuner::ChartScene&) {}, 1.5, 96},
        {"hover", [](tuner::ChartScene& c) { c.hover = 1200; }, 1.5, 96},
        {"hover moved", [](tuner::ChartScene& c) { c.hover = 1201; }, 1.5, 96},
        {"highlight", [](tuner::ChartScene& c) { c.highlight = std::make_pair(2000LL, 2999LL); }, 1.5, 96},
        {"zoom window",
         [](tuner::ChartScene& c) {
             c.x_range = {500.0, 1500.0};
         },
         1.5, 96},
        {"temperature range",
         [](tuner::ChartScene& c) {
             c.temp_range = {0.0, 400.0};
         },
         1.5, 96},
        {"scale", [](tuner::ChartScene&) {}, 2, 96},
        {"dpi", [](tuner::ChartScene&) {}, 2, 144},
        {"nothing", [](tuner::ChartScene&) {}, 2, 144},
    };
    tuner::ChartScene scene = day.scene;
    tuner::ChartPaintCache kept;
    for (const Step& step : steps) {
        step.apply(scene);
        const auto paint_with = [&](tuner::ChartPaintCache& cache) {
            QImage image = canvas(500, 260, step.dpi, step.scale);
            QPainter painter(&image);
            painter.translate(0.5 / step.scale, 0);
            tuner::paint_chart(painter, 500, 260, scene, cache);
            painter.end();
            return image;
        };
        tuner::ChartPaintCache fresh;
        EXPECT_EQ(paint_with(kept), paint_with(fresh)) << "after: " << step.change;
    }
}

struct PlacementCase {
    const char* name;
    QTransform device;
    std::optional<tuner::DevicePlacement> placement;
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class DevicePlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(DevicePlacement, SplitsTheOffsetIntoAPixelAndAPhase) {
    const auto& c = GetParam();
    const auto placement = tuner::device_placement(c.device);
    ASSERT_EQ(placement.has_value(), c.placement.has_value());
    if (!placement) return;
    EXPECT_EQ(placement->grid, c.placement->grid);
    EXPECT_EQ(placement->origin, c.placement->origin);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DevicePlacement,
    ::testing::Values(PlacementCase{"unscaled", QTransform(), tuner::DevicePlacement{{1.0, {0, 0}}, {0, 0}}},
                      PlacementCase{"odd_child_at_150_percent", QTransform(1.5, 0, 0, 1.5, 19.5, 30),
                                    tuner::DevicePlacement{{1.5, {0.5, 0}}, {19, 30}}},
                      PlacementCase{"at_125_percent", QTransform(1.25, 0, 0, 1.25, 16.25, -3.75),
                                    tuner::DevicePlacement{{1.25, {0.25, 0.25}}, {16, -4}}},
                      PlacementCase{"a_hair_short_of_a_pixel", QTransform(1.1, 0, 0, 1.1, 2.9999999999, 0),
                                    tuner::DevicePlacement{{1.1, {0, 0}}, {3, 0}}},
                      PlacementCase{"rotated", QTransform().rotate(90), std::nullopt},
                      PlacementCase{"unequal_axes", QTransform(1.5, 0, 0, 1.25, 0, 0), std::nullopt},
                      PlacementCase{"mirrored", QTransform(-1, 0, 0, -1, 0, 0), std::nullopt},
                      PlacementCase{"a_thumbnail_too_small", QTransform(0.1, 0, 0, 0.1, 0, 0), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuarterPixel, RoundsAWindowCornerToTheNearestQuarter) {
    const tuner::DeviceGrid at_150{1.5, {0.5, 0}};
    const auto at = [](const tuner::DeviceGrid& g, QPoint p) {
        const auto q = tuner::quarter_pixel(g, p);
        return std::make_tuple(q.pixel, q.qx, q.qy);
    };
    EXPECT_EQ(at(at_150, {3, 2}), std::make_tuple(QPoint(5, 3), 0, 0));      // 5.0, 3.0
    EXPECT_EQ(at(at_150, {2, 3}), std::make_tuple(QPoint(3, 4), 2, 2));      // 3.5, 4.5
    EXPECT_EQ(at(at_150, {-3, -1}), std::make_tuple(QPoint(-4, -2), 0, 2));  // -4.0, -1.5
    const tuner::DeviceGrid at_110{1.1, {0, 0}};
    EXPECT_EQ(at(at_110, {1, 2}), std::make_tuple(QPoint(1, 2), 0, 1));  // 1.1, 2.2
}

// The stacks of markers are worked out from one marker's fill and outline with the
// painter's rounding: they must be what drawing the marker again and again leaves.
TEST(MarkerSprites, StacksAreWhatDrawingTheMarkerOverAndOverLeaves) {
    tuner::MarkerSprites sprites;
    for (const double scale : {1.0, 1.5, 2.0}) {
        for (const int q : {0, 2}) {
            const int side = tuner::MarkerSprites::window_side(scale);
            QImage drawn(side, side, QImage::Format_ARGB32_Premultiplied);
            drawn.fill(Qt::transparent);
            QPainter painter(&drawn);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setTransform(QTransform(scale, 0, 0, scale, q / 4.0, q / 4.0));
            painter.setPen(QPen(QColor("#22d3ee"), 2));
            painter.setBrush(QColor("#22d3ee"));
            for (int count = 1; count <= 40; ++count) {
                painter.drawEllipse(QRect(2, 2, 6, 6));
                if (count != 1 && count != 2 && count != 5 && count != 40) continue;
                const auto& table = sprites.coverage(count, scale, q, q);
                int differing = 0;
                for (int y = 0; y < side; ++y)
                    for (int x = 0; x < side; ++x)
                        differing += qAlpha(drawn.pixel(x, y)) !=
                                     table.opacity[static_cast<std::size_t>(y * table.row + x)] / 257;
                EXPECT_EQ(differing, 0) << count << " markers at " << scale << ", " << q << " quarters in";
            }
        }
    }
}
