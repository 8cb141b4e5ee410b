/*
 * Checks the chart's conversions from raw point maps to text and pixels, with no widget on screen.
 * Lists of maps pass through convert_samples, whose columns feed legend_texts and map_curves,
 * while a single map goes through read_hover_point to the tooltip and nearness checks. The two
 * routes parse MV by different rules, so they are tested side by side. The pixel tests use a 188 x
 * 146 chart, or one column wider, and state expected rows and columns as worked numbers that
 * depend on the shared fixture margins.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "chart/chart_hover.h"
#include "chart/chart_layout.h"
#include "chart/chart_samples.h"
#include "chart/pixel_clip.h"
#include "chart_fixture.h"

using chart_test::point;
using tuner::ChartView;
using tuner::Map;

// One raw MV value with what the two readers make of it. An empty optional means no number was
// read, which is separate from hover_text: "abc%" has no number but keeps its text.
struct MvCase {
    const char* name;
    Map mv;
    std::optional<double> painted;  // as the curves and the legend read it
    std::optional<double> hovered;  // as the hover read-out reads it
    std::string hover_text;
};

class MvReading : public ::testing::TestWithParam<MvCase> {};

// Wraps the raw value in a one-key object and sends it down both routes, so a difference between
// the expected numbers comes from the readers and not from the input.
TEST_P(MvReading, PaintingAndHoverReadTheirOwnWay) {
    const Map p = Map::object({{"MV", GetParam().mv}});
    EXPECT_EQ(tuner::paint_mv(p), GetParam().painted);
    const auto reading = tuner::read_hover_point(p);
    EXPECT_EQ(reading.mv, GetParam().hovered);
    EXPECT_EQ(reading.mv_text, GetParam().hover_text);
}

// Painting accepts a blank before the number but not one after the percent sign, so " 45% " is a
// number for the hover only. The full-width space is written as UTF-8 bytes, and its literal is
// split before the 7 because a hex escape swallows every hex digit that follows it.
INSTANTIATE_TEST_SUITE_P(Cases, MvReading,
                         ::testing::Values(MvCase{"percent", "45%", 45.0, 45.0, "45%"},
                                           MvCase{"every_trailing_percent", "45%%", 45.0, 45.0, "45%%"},
                                           MvCase{"blank_after_percent_only_hover_trims", " 45% ",
                                                  std::nullopt, 45.0, "45%"},
                                           MvCase{"full_width_space_trimmed",
                                                  "\xE3\x80\x80"
                                                  "7%",
                                                  7.0, 7.0, "7%"},
                                           MvCase{"bare_number_text", "12", 12.0, 12.0, "12"},
                                           MvCase{"number_value", 12.5, 12.5, 12.5, "12.5"},
                                           MvCase{"not_a_number", "abc%", std::nullopt, std::nullopt, "abc%"},
                                           MvCase{"percent_inside", "4%5", std::nullopt, std::nullopt, "4%5"},
                                           MvCase{"infinite", "inf%", std::nullopt, std::nullopt, "inf%"},
                                           MvCase{"null", nullptr, std::nullopt, std::nullopt, ""}),
                         [](const auto& info) { return info.param.name; });

// Scalars become text, while null, arrays, objects and absent keys become an empty string, so a
// caller cannot tell a missing key from an unprintable value.
TEST(PointText, TurnsNonTextValuesIntoText) {
    const Map p = Map::object({{"a", "x y"},
                               {"b", 45},
                               {"c", 25.5},
                               {"d", nullptr},
                               {"e", true},
                               {"f", Map::array({1, 2})},
                               {"g", Map::object({{"k", 1}})}});
    EXPECT_EQ(tuner::point_text(p, "a"), "x y");
    EXPECT_EQ(tuner::point_text(p, "b"), "45");
    EXPECT_EQ(tuner::point_text(p, "c"), "25.5");
    EXPECT_EQ(tuner::point_text(p, "d"), "");
    EXPECT_EQ(tuner::point_text(p, "e"), "true");
    EXPECT_EQ(tuner::point_text(p, "f"), "");
    EXPECT_EQ(tuner::point_text(p, "g"), "");
    EXPECT_EQ(tuner::point_text(p, "absent"), "");
    // A point that is not an object at all also gives empty text.
    EXPECT_EQ(tuner::point_text(Map::array({1}), "a"), "");
}

// A bad field must leave a gap without dropping its point: four points in, four samples out, so
// sample indices still match point indices. The "5% " entry fails here because samples follow the
// painting rule for MV.
TEST(ChartSamples, MissingUnreadableAndNonFiniteValuesAreNoValue) {
    const std::vector<Map> points = {point(25.0, 30.0, "40%"), Map::object({{"PV", "x"}, {"SV", "nan"}}),
                                     Map::object({{"PV", "-inf"}, {"MV", "5% "}}), Map(nullptr)};
    const auto s = tuner::convert_samples(points);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s.pv[0], 25.0);
    EXPECT_EQ(s.sv[0], 30.0);
    EXPECT_EQ(s.mv[0], 40.0);
    // NaN never equals itself, so the gaps are tested with isnan and not by comparison.
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_TRUE(std::isnan(s.pv[i]) && std::isnan(s.sv[i]) && std::isnan(s.mv[i])) << i;
    // The extremes come from finite PV and SV alone. MV is 40 in the first point, yet the high
    // stays at 30.
    EXPECT_EQ(s.temp_low, 25.0);
    EXPECT_EQ(s.temp_high, 30.0);
    // Two conversions of the same points get different ids, so an id marks one conversion and not
    // the content.
    EXPECT_NE(s.id, tuner::convert_samples(points).id);
}

// A line appears only for a value that was read as a number; the time line appears even when its
// text is empty.
TEST(HoverTooltip, ListsTheValuesThePointHasAndAlwaysTheTime) {
    const auto text = [](const Map& p) { return tuner::hover_tooltip(tuner::read_hover_point(p)); };
    EXPECT_EQ(text(point(25.0, 30.25, " 45% ", "2024-05-01 08:00:00")),
              "PV: 25.0\nSV: 30.25\nMV: 45%\n时间: 2024-05-01 08:00:00");
    // "n/a" yields no MV line although the hover reading keeps such text, and the tiny SV switches
    // to exponent form.
    EXPECT_EQ(text(point(std::nullopt, 1e-5, "n/a")), "SV: 1e-05\n时间: ");
    EXPECT_EQ(text(Map::object({{"PV", "inf"}, {"time", 5}})), "时间: 5");
}

TEST(HoverNear, AnyOfPvSvMvWithinFourteenRowsCounts) {
    // Plot 100 x 100 from (44, 24); temperatures 0..100 and MV 0..100 share rows:
    // a value v sits on row 124 - v.
    const auto rect = ChartView::_plot_rect(188, 146, chart_test::MARGINS);
    // On this plot PV 90 sits on row 34, SV 80 on row 44 and MV 10 on row 114.
    const auto reading = tuner::read_hover_point(point(90.0, 80.0, "10%"));
    // Row 58 is exactly 14 from SV and still counts, 58.5 is 14.5 away and does not. Row 80 fails
    // because it is 36 from SV and 34 from MV.
    const auto near = [&](double row) { return tuner::hover_is_near(reading, row, {0.0, 100.0}, rect); };
    EXPECT_TRUE(near(34));     // on PV
    EXPECT_TRUE(near(58));     // 14 below SV
    EXPECT_FALSE(near(58.5));  // just beyond
    EXPECT_TRUE(near(120));    // near MV only
    EXPECT_FALSE(near(80));    // between them
    // With no values there is nothing to be near, whatever the row.
    EXPECT_FALSE(tuner::hover_is_near(tuner::read_hover_point(point(std::nullopt)), 34, {0.0, 100.0}, rect));
}

// Five labels split the range into four equal steps, the highest first: -10 to 110 steps by 30.
TEST(ScaleTexts, ReadTopToBottom) {
    using Texts = std::array<std::string, 5>;
    EXPECT_EQ(tuner::left_scale_texts({-10.0, 110.0}), (Texts{"110.0", "80.0", "50.0", "20.0", "-10.0"}));
    EXPECT_EQ(tuner::left_scale_texts({24.9, 26.1}), (Texts{"26.1", "25.8", "25.5", "25.2", "24.9"}));
    // The steps here are 0.01, so -0.01 to -0.04 round to zero at one decimal but keep their minus
    // sign.
    EXPECT_EQ(tuner::left_scale_texts({-0.04, 0.0}), (Texts{"0.0", "-0.0", "-0.0", "-0.0", "-0.0"}));
    EXPECT_EQ(tuner::right_scale_texts(), (Texts{"100%", "75%", "50%", "25%", "0%"}));
}

// Only the last sample counts. If it lacks a value, the bare name is shown and the older sample's
// value is not carried forward.
TEST(LegendTexts, ShowTheNewestPointOrTheBareName) {
    using Texts = std::array<std::string, 3>;
    const auto legend = [](std::vector<Map> points) {
        return tuner::legend_texts(tuner::convert_samples(points));
    };
    // Both values are exact ties in binary and go to the even digit: 25.25 becomes 25.2 and 45.5
    // becomes 46.
    EXPECT_EQ(legend({point(1.0, 2.0, "3%"), point(25.25, 30.0, "45.5%")}),
              (Texts{"PV 25.2", "SV 30.0", "MV 46%"}));
    EXPECT_EQ(legend({point(1.0, 2.0, "3%"), point(25.0)}), (Texts{"PV 25.0", "SV", "MV"}));
    EXPECT_EQ(legend({}), (Texts{"PV", "SV", "MV"}));
}

TEST(TimeLabels, TakeTheSamplesNearestTheWindowEnds) {
    EXPECT_EQ(tuner::time_label_indices({2.5, 7.5}, 20), std::make_pair(2LL, 8LL));
    EXPECT_EQ(tuner::time_label_indices({0.0, 1.0}, 1), std::make_pair(0LL, 0LL));
    EXPECT_EQ(tuner::time_label_indices({0.0, 9.0}, 10), std::make_pair(0LL, 9LL));
}

TEST(CurvePoints, CloseOrEqualPvAndSvAreHeldTwoRowsApart) {
    // 188 x 146: plot 100 x 100, temperatures 0..100 put a value v on row 124 - v.
    const std::vector<Map> points = {point(50.0, 50.0), point(50.5, 50.0), point(60.0, 50.0),
                                     point(std::nullopt, 40.0), point(30.0)};
    const tuner::ChartMapping map{
        ChartView::_plot_rect(188, 146, chart_test::MARGINS), points.size(), {0.0, 4.0}, {0.0, 100.0}};
    // Five samples over 100 columns are 25 apart. Sample 1 has rows 73.5 and 74, whose middle
    // 73.75 gives 72.75 and 74.75 after moving one row each way.
    const auto c = tuner::map_curves(tuner::convert_samples(points), map);
    // PV and SV each miss one sample, so both lists have four entries and a list position past the
    // gap is no longer the sample index.
    ASSERT_EQ(c.pv.size(), 4u);
    ASSERT_EQ(c.sv.size(), 4u);
    EXPECT_EQ(c.pv[0], QPointF(44, 73));  // equal values: 1 row above and below their row
    EXPECT_EQ(c.sv[0], QPointF(44, 75));
    EXPECT_EQ(c.pv[1], QPointF(69, 72.75));  // 0.5 apart: around their middle
    EXPECT_EQ(c.sv[1], QPointF(69, 74.75));
    EXPECT_EQ(c.pv[2], QPointF(94, 64));  // far enough apart: untouched
    EXPECT_EQ(c.sv[2], QPointF(94, 74));
    EXPECT_EQ(c.pv[3], QPointF(144, 94));  // sample 3 has no PV: the list skips it
    EXPECT_EQ(c.sv[3], QPointF(119, 84));
}

// Where every sample goes, also under a zoom window: the fast paint and the reference
// paint share this mapping, so comparing them cannot catch a fault in it.
struct MappingCase {
    const char* name;
    // The index window sets the columns and the temperature window sets the PV rows. A column is
    // 44 + 100 * (i - x0) / (x1 - x0), so sample 0 in window 2..6 lands on -6.
    std::pair<double, double> x_range, temp_range;
    std::vector<double> columns;  // of samples 0..10
    std::vector<double> pv_rows;  // PV = 40 + 2 i
};

// GoogleTest finds this overload by argument lookup and prints the case name on failure; without
// it the struct would be dumped as raw bytes.
void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }

class CurveMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(CurveMapping, PutsEverySampleWhereTheWindowSays) {
    // 188 x 146: plot 100 x 100 from (44, 24). MV = 10 i % on 0..100 sits on row 124 - 10 i.
    std::vector<Map> points;
    // SV is left out so that no PV row is moved by the two-row separation.
    for (int i = 0; i <= 10; ++i)
        points.push_back(point(40.0 + 2 * i, std::nullopt, std::to_string(10 * i) + "%"));
    const auto& c = GetParam();
    const tuner::ChartMapping map{ChartView::_plot_rect(188, 146, chart_test::MARGINS), points.size(),
                                  c.x_range, c.temp_range};
    const auto curves = tuner::map_curves(tuner::convert_samples(points), map);
    // The sizes are asserted first because the loop below indexes both lists up to 10.
    ASSERT_EQ(curves.pv.size(), 11u);
    ASSERT_EQ(curves.mv.size(), 11u);
    for (std::size_t i = 0; i <= 10; ++i) {
        EXPECT_EQ(curves.pv[i], QPointF(c.columns[i], c.pv_rows[i])) << "sample " << i;
        // MV keeps its own 0..100 scale, so its rows are the same in every case while the columns
        // follow the index window.
        EXPECT_EQ(curves.mv[i], QPointF(c.columns[i], 124.0 - 10.0 * static_cast<double>(i)))
            << "sample " << i;
    }
}

// Positions outside the plot are expected as they come: the mapping neither clamps nor rounds to
// the window. In the second case PV 40 lies half a span below 44, which puts it on row 174, 50
// rows under the plot.
INSTANTIATE_TEST_SUITE_P(
    Table, CurveMapping,
    ::testing::Values(MappingCase{"full_range",
                                  {0.0, 10.0},
                                  {40.0, 60.0},
                                  {44, 54, 64, 74, 84, 94, 104, 114, 124, 134, 144},
                                  {124, 114, 104, 94, 84, 74, 64, 54, 44, 34, 24}},
                      // Samples 2 to 6 of 11 fill the plot; the others run into the margins and beyond.
                      MappingCase{"samples_2_to_6_of_11",
                                  {2.0, 6.0},
                                  {44.0, 52.0},
                                  {-6, 19, 44, 69, 94, 119, 144, 169, 194, 219, 244},
                                  {174, 149, 124, 99, 74, 49, 24, -1, -26, -51, -76}},
                      MappingCase{"window_between_samples",
                                  {2.5, 7.5},
                                  {40.0, 60.0},
                                  {-6, 14, 34, 54, 74, 94, 114, 134, 154, 174, 194},
                                  {124, 114, 104, 94, 84, 74, 64, 54, 44, 34, 24}}),
    [](const auto& info) { return info.param.name; });

// The width of 189 makes the plot 101 columns wide, so the middle is a half pixel, 94.5. The index
// window 0..1 would put sample 0 at the left edge, so a lone point does not follow it.
TEST(CurvePoints, ASinglePointSitsMidPlotAndNonFiniteRowsAreLeftOut) {
    const std::vector<Map> one = {point(50.0, std::nullopt, "50%")};
    const tuner::ChartMapping map{
        ChartView::_plot_rect(189, 146, chart_test::MARGINS), 1, {0.0, 1.0}, {0.0, 100.0}};
    const auto c = tuner::map_curves(tuner::convert_samples(one), map);
    ASSERT_EQ(c.pv.size(), 1u);
    EXPECT_EQ(c.pv[0].x(), 44 + 101 / 2.0);
    // Infinite temperature ends give PV no finite row and it drops out. MV stays because it does
    // not use the temperature range.
    const tuner::ChartMapping broken{
        ChartView::_plot_rect(189, 146, chart_test::MARGINS), 1, {0.0, 1.0}, {-INFINITY, INFINITY}};
    const auto none = tuner::map_curves(tuner::convert_samples(one), broken);
    EXPECT_TRUE(none.pv.empty());
    EXPECT_EQ(none.mv.size(), 1u);
}

// Converting a double beyond the int range is undefined in C++, so coordinates are limited before
// they become ints.
TEST(PixelClip, TruncatesTowardZeroAndClipsFarEndsOnTheirLine) {
    EXPECT_EQ(tuner::to_px(-0.9), 0);
    EXPECT_EQ(tuner::to_px(12.99), 12);
    EXPECT_EQ(tuner::to_px(1e300), static_cast<int>(tuner::PX_LIMIT));
    EXPECT_EQ(tuner::px_segment({1.5, 2.5}, {-3.7, 40.2}), QLine(1, 2, -3, 40));
    // A deep zoom puts the next sample a billion pixels away: the visible part keeps
    // its slope of 1/2, and the end lands on the limit.
    const auto far = tuner::px_segment({100.0, 100.0}, {100.0 + 2e9, 100.0 + 1e9});
    ASSERT_TRUE(far);
    EXPECT_EQ(far->p1(), QPoint(100, 100));
    EXPECT_EQ(far->x2(), static_cast<int>(tuner::PX_LIMIT));
    EXPECT_NEAR(far->y2(), 100 + (tuner::PX_LIMIT - 100) / 2, 1.0);
    // Both ends lie beyond the limit on the same side, so there is no segment to draw.
    EXPECT_FALSE(tuner::px_segment({-1e9, 5.0}, {-2e9, 6.0}));
    // The distance between these ends, 3.4e308, overflows a double to infinity; the result is no
    // segment, not a line built from a broken slope.
    EXPECT_FALSE(tuner::px_segment({-1.7e308, 0.0}, {1.7e308, 0.0}));
}
