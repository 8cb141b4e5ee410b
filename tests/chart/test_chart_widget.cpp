#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include "chart/curve_chart_widget.h"
#include "chart_fixture.h"

using chart_test::point;
using tuner::CurveChartWidget;
using tuner::Map;

namespace {

// A plot area of 100 x 100 pixels, the widget sized around it with the margins it
// measures; at(x, y) is relative to the plot area's top left corner. With 11 points on
// 0..100 degC, sample k sits on column 10 k and a value v on row 100 - v.
class ChartWidget : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<Map> points;
        for (int i = 0; i < 11; ++i) points.push_back(point(90.0, 80.0, " 10% ", "t" + std::to_string(i)));
        chart.set_data(std::move(points));
        chart.set_y_range(0.0, 100.0);
        margins = chart.plot_rect().margins;
        chart.resize(margins.left + 100 + margins.right, margins.top + 100 + margins.bottom);
    }
    QPoint at(int x, int y) const { return {margins.left + x, margins.top + y}; }
    void TearDown() override { QToolTip::hideText(); }

    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
        const Qt::MouseButtons held = type == QEvent::MouseMove ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, pos, chart.mapToGlobal(pos),
                          type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
        QApplication::sendEvent(&chart, &event);
    }
    void move(QPoint pos) { mouse(QEvent::MouseMove, pos); }
    // True when the wheel event came back accepted; it goes in ignored.
    bool wheel(QPoint pos, int vertical_delta) {
        QWheelEvent event(pos, chart.mapToGlobal(pos), QPoint(), QPoint(0, vertical_delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        event.ignore();
        QApplication::sendEvent(&chart, &event);
        return event.isAccepted();
    }
    void leave() {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(&chart, &event);
    }
    bool zoomed() const { return chart.view()._x0.has_value(); }

    CurveChartWidget chart;
    tuner::ChartMargins margins;
};

}  // namespace

TEST_F(ChartWidget, StartsEmptyWithZoomOnAndMouseTracking) {
    CurveChartWidget fresh;
    EXPECT_EQ(fresh.points().size(), 0u);
    EXPECT_TRUE(fresh.zoom_enabled());
    EXPECT_TRUE(fresh.hasMouseTracking());
    EXPECT_EQ(fresh.minimumHeight(), 140);
    EXPECT_FALSE(fresh.hover_index() || fresh.highlight() || fresh.view()._y_min || fresh.dragging());
}

TEST_F(ChartWidget, HoverNearMvOnlyShowsEveryLine) {
    move(at(50, 96));  // sample 5, 6 rows from MV, far from PV and SV
    EXPECT_EQ(chart.hover_index(), 5);
    EXPECT_EQ(QToolTip::text(), QString::fromUtf8("PV: 90.0\nSV: 80.0\nMV: 10%\n时间: t5"));
    move(at(50, 56));  // between the curves
    EXPECT_EQ(chart.hover_index(), std::nullopt);
    move(at(99, 10));  // on PV, column nearest sample 10
    EXPECT_EQ(chart.hover_index(), 10);
    move(at(-14, 10));  // left margin: no sample
    EXPECT_EQ(chart.hover_index(), std::nullopt);
    move(at(0, 10));
    leave();
    EXPECT_EQ(chart.hover_index(), std::nullopt);
}

TEST_F(ChartWidget, DragPansStepByStepAndReleaseRestoresTheCursor) {
    chart.zoom_in();  // window 1..9
    move(at(50, 10));
    ASSERT_EQ(chart.hover_index(), 5);
    mouse(QEvent::MouseButtonPress, at(50, 50));
    EXPECT_TRUE(chart.dragging());
    EXPECT_EQ(chart.cursor().shape(), Qt::ClosedHandCursor);
    move(at(75, 50));  // 25 px right: 2 samples earlier, held at the left end
    EXPECT_EQ(chart.visible_x_range(), std::make_pair(0.0, 8.0));
    move(at(25, 50));  // 50 px left of the previous step: 4 samples later, held at the right end
    EXPECT_EQ(chart.visible_x_range(), std::make_pair(2.0, 10.0));
    EXPECT_EQ(chart.hover_index(), 5);  // a drag leaves the hover marker on its sample
    mouse(QEvent::MouseButtonRelease, at(25, 50));
    EXPECT_FALSE(chart.dragging());
    EXPECT_EQ(chart.cursor().shape(), Qt::ArrowCursor);
    move(at(35, 50));
    EXPECT_EQ(chart.visible_x_range(), std::make_pair(2.0, 10.0));
}

TEST_F(ChartWidget, PressStartsADragOnlyWithTheLeftButtonZoomAndPoints) {
    mouse(QEvent::MouseButtonPress, at(50, 50), Qt::RightButton);
    EXPECT_FALSE(chart.dragging());
    chart.set_zoom_enabled(false);
    mouse(QEvent::MouseButtonPress, at(50, 50));
    EXPECT_FALSE(chart.dragging());
    EXPECT_EQ(chart.cursor().shape(), Qt::ArrowCursor);
    chart.set_zoom_enabled(true);
    chart.set_data(std::vector<Map>{});
    mouse(QEvent::MouseButtonPress, at(50, 50));
    EXPECT_FALSE(chart.dragging());
}

TEST_F(ChartWidget, LeftReleaseUnsetsTheCursorEvenWithoutAPress) {
    for (const bool zoom : {true, false}) {
        chart.set_zoom_enabled(zoom);
        chart.setCursor(Qt::CrossCursor);
        mouse(QEvent::MouseButtonRelease, at(50, 50), Qt::RightButton);
        EXPECT_EQ(chart.cursor().shape(), Qt::CrossCursor);
        mouse(QEvent::MouseButtonRelease, at(50, 50));
        EXPECT_EQ(chart.cursor().shape(), Qt::ArrowCursor) << zoom;
    }
}

TEST_F(ChartWidget, WheelZoomsAboutTheCursorOneStepPerEvent) {
    chart.set_y_range(std::nullopt, std::nullopt);  // auto range 79..91
    move(at(50, 10));
    ASSERT_TRUE(chart.hover_index());
    EXPECT_TRUE(wheel(at(50, 50), 0));  // a purely horizontal scroll zooms out
    EXPECT_FALSE(chart.hover_index());
    EXPECT_EQ(chart.visible_x_range(), std::make_pair(0.0, 10.0));
    const auto [lo, hi] = chart.visible_temp_range();
    EXPECT_NEAR(hi - lo, 12.0 * 1.25, 1e-9);
    EXPECT_TRUE(wheel(at(50, 50), 1200));  // any positive delta is one step in
    EXPECT_NEAR(chart.visible_x_range().second - chart.visible_x_range().first, 10.0 * 0.8, 1e-9);
    EXPECT_NEAR(chart.visible_temp_range().second - chart.visible_temp_range().first, 12.0, 1e-9);
}

TEST_F(ChartWidget, WheelIsLeftAloneWithZoomOffOrWithoutPoints) {
    chart.set_zoom_enabled(false);
    EXPECT_FALSE(wheel(at(50, 50), 120));
    EXPECT_FALSE(zoomed());
    chart.set_zoom_enabled(true);
    chart.set_data(nullptr);
    EXPECT_FALSE(wheel(at(50, 50), 120));
    EXPECT_FALSE(zoomed());
}

TEST_F(ChartWidget, DoubleClickResetsZoomOnlyWithZoomEnabled) {
    chart.zoom_in();
    mouse(QEvent::MouseButtonDblClick, at(50, 50));
    EXPECT_FALSE(zoomed());
    EXPECT_FALSE(chart.dragging());  // the second click is no press
    chart.set_zoom_enabled(false);
    chart.zoom_in();  // the buttons work whatever the switch says
    ASSERT_TRUE(zoomed());
    mouse(QEvent::MouseButtonDblClick, at(50, 50));
    EXPECT_TRUE(zoomed());
}

TEST_F(ChartWidget, CentreZoomNeedsPointsAndAPlotArea) {
    chart.zoom_out();
    EXPECT_TRUE(zoomed());
    chart.set_data(std::vector<Map>{});
    chart.zoom_in();
    EXPECT_FALSE(zoomed());
    chart.set_data(std::vector<Map>{point(1.0), point(2.0)});
    chart.resize(margins.left + margins.right, chart.height());
    chart.zoom_in();
    EXPECT_FALSE(zoomed());
}

TEST_F(ChartWidget, SetDataDropsViewStateButKeepsRangeAndSwitch) {
    chart.zoom_in();
    move(at(50, 10));
    chart.set_highlight(2, 4);
    mouse(QEvent::MouseButtonPress, at(50, 50));
    chart.set_zoom_enabled(false);  // also ends the drag and drops the zoom
    EXPECT_FALSE(chart.dragging());
    EXPECT_FALSE(zoomed());
    EXPECT_TRUE(chart.hover_index() && chart.highlight());
    chart.zoom_in();
    chart.set_data(std::vector<Map>{point(1.0)});
    EXPECT_FALSE(chart.hover_index() || chart.highlight() || zoomed());
    EXPECT_EQ(chart.view()._y_min, 0.0);
    EXPECT_FALSE(chart.zoom_enabled());
    EXPECT_EQ(chart.points().size(), 1u);
}

TEST_F(ChartWidget, HighlightNeedsBothBoundsInOrder) {
    struct Case {
        std::optional<long long> start, end;
        std::optional<std::pair<long long, long long>> stored;
    };
    for (const auto& c : {Case{5, 5, {{5, 5}}}, Case{6, 5, std::nullopt}, Case{std::nullopt, 5, std::nullopt},
                          Case{3, std::nullopt, std::nullopt}, Case{-3, 200, {{-3, 200}}}}) {
        chart.set_highlight(1, 2);
        chart.set_highlight(c.start, c.end);
        EXPECT_EQ(chart.highlight(), c.stored);
    }
}

TEST_F(ChartWidget, SharedPointsAreKeptWithoutACopy) {
    auto shared = std::make_shared<const tuner::ChartPointList>(std::vector<Map>{point(1.0), point(2.0)});
    chart.set_data(shared);
    EXPECT_EQ(&chart.points(), shared.get());
    chart.set_data(shared);
    EXPECT_EQ(&chart.points(), shared.get());
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
  public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST_F(ChartWidget, EveryMouseMoveRepaintsOnce) {
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    QApplication::processEvents();
    PaintCounter counter;
    chart.installEventFilter(&counter);
    for (int i = 0; i < 5; ++i) {
        move(at(16 + 10 * i, i % 2 ? 10 : 56));  // near a curve or not, a repaint either way
        QApplication::processEvents();
        EXPECT_EQ(counter.paints, i + 1);
    }
    chart.zoom_in();
    leave();
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 6);  // repaint requests before the next paint fold into one
    chart.removeEventFilter(&counter);
}
