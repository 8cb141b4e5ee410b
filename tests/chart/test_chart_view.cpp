/*
 * Checks the arithmetic behind the chart's visible window: which samples and temperatures are
 * shown, which sample a pixel column belongs to, and how zooming and panning change that. The
 * window lives in four optional bounds that the tests set directly or through _zoom_at and
 * _pan_by, then read back with _x_range and _temp_range. A range from set_y_range hides the
 * temperature bounds without erasing them, so several tests clear it to see what was stored
 * underneath. No widget or mouse event takes part.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "chart/chart_view.h"
#include "chart_fixture.h"

using chart_test::point;
using tuner::ChartSamples;
using tuner::ChartView;
using tuner::convert_samples;
using tuner::Map;
using tuner::PlotRect;

namespace {

// 188 x 146 gives a plot area of 100 x 100 pixels starting at (44, 24).
const PlotRect RECT = ChartView::_plot_rect(188, 146, chart_test::MARGINS);

// Uses each value as both PV and SV; an empty optional makes a point without a temperature.
ChartSamples temperatures(std::vector<std::optional<double>> pv) {
    std::vector<Map> points;
    for (const auto& v : pv) points.push_back(point(v, v));
    return convert_samples(points);
}

// A flat curve, handy because its auto range is known: 19.9 to 21.1 at the default 20 degrees, a
// span of 1.2.
ChartSamples n_points(std::size_t n, double temp = 20.0) {
    return temperatures(std::vector<std::optional<double>>(n, temp));
}

}  // namespace

TEST(ChartRanges, IndexRangeFallsBackToTheFullRange) {
    ChartView view;
    // Zero or one sample would give a range of no width, so 0..1 stands in and later divisions by
    // the span stay valid.
    EXPECT_EQ(view._x_range(0), std::make_pair(0.0, 1.0));
    EXPECT_EQ(view._x_range(1), std::make_pair(0.0, 1.0));
    EXPECT_EQ(view._x_range(5), std::make_pair(0.0, 4.0));
    view._x0 = 1.0, view._x1 = 3.0;
    EXPECT_EQ(view._x_range(5), std::make_pair(1.0, 3.0));
    // The stored window 1..3 is passed over when there are no samples, but it is not erased.
    EXPECT_EQ(view._x_range(0), std::make_pair(0.0, 1.0));
    // A window whose ends are reversed counts as none.
    view._x0 = 3.0, view._x1 = 1.0;
    EXPECT_EQ(view._x_range(5), std::make_pair(0.0, 4.0));
}

// Points and the bounds expected once padding is added.
struct AutoRangeCase {
    const char* name;
    std::vector<Map> points;
    double lo, hi;
};

class AutoRange : public ::testing::TestWithParam<AutoRangeCase> {};

TEST_P(AutoRange, PadsTheTemperatureExtremes) {
    // A new view has neither an explicit range nor a zoom window, so this reaches the automatic
    // range.
    const auto [lo, hi] = ChartView{}._temp_range(convert_samples(GetParam().points));
    EXPECT_NEAR(lo, GetParam().lo, 1e-9);
    EXPECT_NEAR(hi, GetParam().hi, 1e-9);
}

// The padding is a tenth of the span on either side: 10..50 gives 6..54. A flat curve is treated
// as one degree tall upward, so 20 becomes 20..21 and then 19.9..21.1. Without temperatures,
// 0..100 is padded to -10..110.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoRange,
    ::testing::Values(AutoRangeCase{"single_point", {point(20.0)}, 19.9, 21.1},
                      AutoRangeCase{"constant", {point(25.0, 25.0), point(25.0, 25.0, "30%")}, 24.9, 26.1},
                      AutoRangeCase{
                          "no_temperature", {point(std::nullopt, std::nullopt, "40%")}, -10.0, 110.0},
                      AutoRangeCase{"pv_and_sv_of_all_points", {point(10.0, 50.0), point(30.0)}, 6.0, 54.0},
                      // inf and nan read as numbers but give no pixel row: they count as no value.
                      AutoRangeCase{"non_finite_ignored",
                                    {point(30.0), Map::object({{"PV", "inf"}, {"SV", "-Infinity"}}),
                                     Map::object({{"PV", "NaN"}})},
                                    29.9,
                                    31.1}),
    [](const auto& info) { return info.param.name; });

// Peels off one layer at a time: explicit range, then zoom window, then automatic range.
TEST(ChartRanges, ExplicitRangeBeatsZoomWindowBeatsAutoRange) {
    const ChartSamples samples = n_points(3);
    ChartView view;
    view._x0 = 0.0, view._x1 = 1.0, view._y0 = 5.0, view._y1 = 6.0;
    EXPECT_EQ(view._temp_range(samples), std::make_pair(5.0, 6.0));
    view.set_y_range(0.0, 50.0);
    EXPECT_EQ(view._temp_range(samples), std::make_pair(0.0, 50.0));
    // Giving only one bound removes the explicit range as a whole, and the window 5..6 underneath
    // shows again.
    view.set_y_range(std::nullopt, 50.0);
    EXPECT_EQ(view._temp_range(samples), std::make_pair(5.0, 6.0));
    view._reset_zoom();
    EXPECT_NEAR(view._temp_range(samples).first, 19.9, 1e-9);
}

// A pair of bounds to set, and whether the view should hold them afterwards.
struct YRangeCase {
    std::optional<double> ymin, ymax;
    bool stored;
};

class ExplicitRange : public ::testing::TestWithParam<YRangeCase> {};

TEST_P(ExplicitRange, IsStoredOnlyWhenFiniteAndRising) {
    ChartView view;
    // A valid range goes in first, so a refused pair is seen to clear the old one and not merely
    // to leave it in place.
    view.set_y_range(-5.0, 5.0);
    view.set_y_range(GetParam().ymin, GetParam().ymax);
    EXPECT_EQ(view._y_min.has_value(), GetParam().stored);
    EXPECT_EQ(view._y_max.has_value(), GetParam().stored);
    if (GetParam().stored) {
        EXPECT_EQ(view._y_min, GetParam().ymin);
    }
}

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Equal bounds are refused as well as falling ones, since they span nothing. The view ends up with
// both bounds or neither.
INSTANTIATE_TEST_SUITE_P(Cases, ExplicitRange,
                         ::testing::Values(YRangeCase{10.0, 20.0, true}, YRangeCase{20.0, 20.0, false},
                                           YRangeCase{30.0, 20.0, false},
                                           YRangeCase{std::nullopt, 5.0, false},
                                           YRangeCase{0.0, std::nullopt, false}, YRangeCase{-INF, 5.0, false},
                                           YRangeCase{0.0, INF, false}, YRangeCase{NaN, 5.0, false}));

// A pixel column and the sample expected there; an empty index means the column is outside the
// plot.
struct ColumnCase {
    double x;
    std::optional<long long> index;
};

class IndexAtX : public ::testing::TestWithParam<ColumnCase> {};

// 11 points over 100 columns: column 44 + 10 k is sample k.
TEST_P(IndexAtX, MapsColumnsToTheNearestSample) {
    EXPECT_EQ(ChartView{}._index_at_x(GetParam().x, 11, RECT), GetParam().index);
}

// Both edge columns, 44 and 144, belong to the plot; one pixel further out does not. Column 70 is
// at 2.6 and gives 3, while the exact halves go to the even sample.
INSTANTIATE_TEST_SUITE_P(Cases, IndexAtX,
                         ::testing::Values(ColumnCase{44, 0}, ColumnCase{144, 10},
                                           ColumnCase{43, std::nullopt}, ColumnCase{145, std::nullopt},
                                           ColumnCase{69, 2},  // 2.5 -> 2
                                           ColumnCase{79, 4},  // 3.5 -> 4
                                           ColumnCase{70, 3}, ColumnCase{143, 10}));

TEST(IndexAtX, SinglePointOwnsEveryColumnAndNoPointsNone) {
    for (const double x : {44.0, 94.0, 144.0}) EXPECT_EQ(ChartView{}._index_at_x(x, 1, RECT), 0);
    EXPECT_EQ(ChartView{}._index_at_x(94, 0, RECT), std::nullopt);
    // A chart 88 wide is used up by its side margins, leaving a plot of no width, so even its left
    // edge column has no sample.
    EXPECT_EQ(ChartView{}._index_at_x(44, 11, ChartView::_plot_rect(88, 146, chart_test::MARGINS)),
              std::nullopt);
}

// Window 2..4 spreads two steps over 100 columns, 50 each, so the middle column is sample 3.
TEST(IndexAtX, UsesTheZoomWindow) {
    ChartView view;
    view._x0 = 2.0, view._x1 = 4.0, view._y0 = 0.0, view._y1 = 1.0;
    EXPECT_EQ(view._index_at_x(44, 11, RECT), 2);
    EXPECT_EQ(view._index_at_x(94, 11, RECT), 3);
    EXPECT_EQ(view._index_at_x(144, 11, RECT), 4);
}

TEST(Zoom, ZoomingOutKeepsTheFullIndexRangeAndWidensTemperatures) {
    const ChartSamples samples = n_points(11);  // auto range 19.9 .. 21.1
    ChartView view;
    // Column 94 and row 74 are the plot's centre. Widening 0..10 by 1.25 would give -1.25..11.25,
    // which is cut back to the full range; temperatures have no such limit.
    ASSERT_TRUE(view._zoom_at(94, 74, 1.25, samples, RECT));
    EXPECT_EQ(view._x_range(11), std::make_pair(0.0, 10.0));
    EXPECT_NEAR(view._temp_range(samples).second - view._temp_range(samples).first, 1.2 * 1.25, 1e-9);
    ASSERT_TRUE(view._zoom_at(94, 74, 1.25, samples, RECT));
    EXPECT_EQ(view._x_range(11), std::make_pair(0.0, 10.0));
    // The second step multiplies the span already widened, so steps compound to 1.875 degrees.
    EXPECT_NEAR(view._temp_range(samples).second - view._temp_range(samples).first, 1.2 * 1.25 * 1.25, 1e-9);
}

TEST(Zoom, TheAnchorKeepsItsPixelAndOutwardZoomIsLopsidedNearAnEnd) {
    const ChartSamples samples = n_points(11);
    ChartView view;
    view.set_y_range(0.0, 100.0);
    // Column 64 is 20 pixels in, at 10 per sample; row 44 is 20 below the top of a 100 degree
    // range.
    ASSERT_TRUE(view._zoom_at(64, 44, 0.8, samples, RECT));  // anchor: sample 2, 80 degC
    const auto [x0, x1] = view._x_range(11);
    // Each end's distance from the anchor is scaled by itself: 2 becomes 1.6 and 8 becomes 6.4,
    // giving 0.4..8.4.
    EXPECT_DOUBLE_EQ(x0, 2.0 - 2.0 * 0.8);
    EXPECT_DOUBLE_EQ(x1, 2.0 + 8.0 * 0.8);
    // Out about the right edge (sample 8.4): the left end is clamped at 0 and the
    // right end stays, so the window is narrower than the full range.
    ASSERT_TRUE(view._zoom_at(144, 44, 1.25, samples, RECT));
    EXPECT_DOUBLE_EQ(view._x_range(11).first, 0.0);
    EXPECT_DOUBLE_EQ(view._x_range(11).second, 8.4);
}

TEST(Zoom, ExplicitRangeHoldsTheTemperatureAxisUntilCleared) {
    const ChartSamples samples = n_points(11);
    ChartView view;
    view.set_y_range(0.0, 100.0);
    ASSERT_TRUE(view._zoom_at(94, 74, 0.8, samples, RECT));  // centre: 50 degC
    // The index window is free to move while the explicit range pins the temperatures that are
    // read back.
    ASSERT_TRUE(view._pan_by(-20, 10, samples, RECT));
    EXPECT_EQ(view._temp_range(samples), std::make_pair(0.0, 100.0));
    EXPECT_NE(view._x_range(11), std::make_pair(0.0, 10.0));
    // Both steps read the explicit range as the one in force: the pan moved 0..100 up
    // by a tenth, and that is the window shown once the explicit range is gone.
    view.set_y_range(std::nullopt, std::nullopt);
    // Had the pan started from the zoomed 10..90 instead, the result would be 18..98.
    EXPECT_NEAR(view._temp_range(samples).first, 10.0, 1e-9);
    EXPECT_NEAR(view._temp_range(samples).second, 110.0, 1e-9);
}

// The first chart has no plot width and the second no plot height; either alone is enough to
// refuse both actions.
TEST(Zoom, NothingChangesWithoutAPlotArea) {
    const ChartSamples samples = n_points(11);
    for (const PlotRect& rect : {ChartView::_plot_rect(88, 146, chart_test::MARGINS),
                                 ChartView::_plot_rect(188, 46, chart_test::MARGINS)}) {
        ChartView view;
        EXPECT_FALSE(view._zoom_at(50, 30, 0.8, samples, rect));
        EXPECT_FALSE(view._pan_by(10, 10, samples, rect));
        // An optional is true when it holds something, so even a stored 0.0 would fail this check.
        EXPECT_FALSE(view._x0 || view._x1 || view._y0 || view._y1);
    }
}

// A horizontal drag in pixels, positive to the right, and the index window it should leave.
struct PanCase {
    const char* name;
    double dx;
    std::pair<double, double> expected;
};

class PanIndex : public ::testing::TestWithParam<PanCase> {};

// Window 2..6 of 11 points (full_max 10) on 100 columns: 25 px per sample.
TEST_P(PanIndex, KeepsTheSpanInsideTheFullRange) {
    const ChartSamples samples = n_points(11);
    ChartView view;
    view._x0 = 2.0, view._x1 = 6.0, view._y0 = 0.0, view._y1 = 10.0;
    // The pan reports success even when the window is stopped at an end.
    ASSERT_TRUE(view._pan_by(GetParam().dx, 0, samples, RECT));
    EXPECT_EQ(view._x_range(11), GetParam().expected);
}

// Dragging 25 pixels right moves the window one sample earlier, from 2..6 to 1..5. A drag of 1000
// asks for 40 samples but stops at 0..4: the window is shifted back as a whole, so its span of 4
// survives.
INSTANTIATE_TEST_SUITE_P(Cases, PanIndex,
                         ::testing::Values(PanCase{"right_brings_earlier_samples", 25, {1.0, 5.0}},
                                           PanCase{"left_brings_later_samples", -50, {4.0, 8.0}},
                                           PanCase{"against_the_left_end", 1000, {0.0, 4.0}},
                                           PanCase{"against_the_right_end", -1000, {6.0, 10.0}}),
                         [](const auto& info) { return info.param.name; });

// With the full index range in view, the 300 pixel sideways part has nowhere to go. The 250 rows
// are worth one degree each and raise 0..100 to 250..350, far from any data.
TEST(Pan, VerticalDragMovesTheTemperatureWindowWithoutClampingAndIgnoresUnzoomedX) {
    const ChartSamples samples = n_points(11);
    ChartView view;
    view.set_y_range(0.0, 100.0);
    ASSERT_TRUE(view._pan_by(300, 250, samples, RECT));  // 2.5 plot heights down
    EXPECT_EQ(view._x_range(11), std::make_pair(0.0, 10.0));
    view.set_y_range(std::nullopt, std::nullopt);
    EXPECT_EQ(view._temp_range(samples), std::make_pair(250.0, 350.0));
}

// A pan of zero still repairs the window: it opens by half a degree either side of its middle,
// which is 20 to within 1e-9. That keeps the degrees per pixel from collapsing towards zero.
TEST(Pan, ADegenerateTemperatureSpanIsOpenedToOneDegree) {
    const ChartSamples samples = n_points(11);
    ChartView view;
    view._x0 = 0.0, view._x1 = 10.0, view._y0 = 20.0, view._y1 = 20.0 + 1e-9;
    ASSERT_TRUE(view._pan_by(0, 0, samples, RECT));
    EXPECT_NEAR(*view._y0, 19.5, 1e-8);
    EXPECT_NEAR(*view._y1, 20.5, 1e-8);
}

// The second argument is a count, so 10 samples end at index 9.
TEST(NearestIndex, RoundsHalvesToEvenAndClamps) {
    EXPECT_EQ(tuner::nearest_index(2.5, 10), 2);
    EXPECT_EQ(tuner::nearest_index(3.5, 10), 4);
    EXPECT_EQ(tuner::nearest_index(7.5, 10), 8);
    EXPECT_EQ(tuner::nearest_index(-3.0, 10), 0);
    EXPECT_EQ(tuner::nearest_index(42.0, 10), 9);
    // NaN cannot be rounded to an index, and converting it to an integer is undefined, so it falls
    // to 0.
    EXPECT_EQ(tuner::nearest_index(NaN, 10), 0);
}
