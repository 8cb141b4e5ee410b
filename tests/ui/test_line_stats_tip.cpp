/*
 * Checks the line statistics tooltip twice over: as HTML built from hand-made counters and open
 * failures, and as text on a live window connected to the simulated controller. The live cases
 * work on state outside the window, namely line_counter, connection_settings and bridge, so the
 * order of their steps matters. toggle_sync starts or stops the connection, and the tooltip is
 * asked for only after a wanted count or signal has arrived.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include "bridge/runner.h"
#include "instrument/line_stats.h"
#include "support/sim_suite.h"
#include "support/wait.h"
#include "ui/line_stats_tip.h"
#include "ui/main_window.h"

using namespace tuner;
using namespace std::chrono_literals;

namespace {

// Builds the markup of one whole row, so a match ties a value to its own label; a bare search for
// "1" would be met by several figures.
QString row(const char* name, const QString& value) {
    return QStringLiteral("<tr><td>%1</td><td align=\"right\">%2</td></tr>")
        .arg(QString::fromUtf8(name), value);
}

// The tooltip the label shows when the mouse rests on it now.
QString tooltip_now(QLabel* label) {
    // Sent straight to the label, so no mouse movement or hover delay is involved. sendEvent
    // returns after the handler has run, which is why the text can be read on the next line.
    QHelpEvent rest(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(label, &rest);
    return label->toolTip();
}

}  // namespace

TEST(LineStatsTooltip, OneRowPerFigure) {
    LineStats stats;
    stats.requests = 12;
    stats.good = 7;
    stats.timeouts = 2;
    stats.bad_frames = 1;
    stats.exceptions = 1;
    stats.port_faults = 1;
    // Durations are rounded to one decimal in milliseconds: 12345 us becomes 12.3 ms, and 9960 us
    // becomes 10.0 ms with its zero kept.
    stats.last_round_trip = 12345us;
    stats.median_round_trip = 9960us;
    const QString html = line_stats_tooltip(stats);
    EXPECT_TRUE(html.contains(QStringLiteral("<b>线路统计（自开始连接）</b><table")));
    for (const QString& expected : {row("已发请求", "12"), row("正常应答", "7"), row("超时", "2"),
                                    row("CRC/帧错误", "1"), row("异常应答", "1"), row("端口故障", "1"),
                                    row("最近往返", "12.3 ms"), row("往返中位数（近 256 次）", "10.0 ms")})
        EXPECT_TRUE(html.contains(expected)) << expected.toStdString();

    // Without a timed reply the two durations show a dash, while a count shows a plain 0.
    const QString idle = line_stats_tooltip(LineStats{});
    EXPECT_TRUE(idle.contains(row("已发请求", "0")));
    EXPECT_TRUE(idle.contains(row("最近往返", "-")));
    EXPECT_TRUE(idle.contains(row("往返中位数（近 256 次）", "-")));
}

TEST(LineStatsTooltip, SaysWhyThePortDidNotOpenAboveTheFigures) {
    const QString html =
        line_stats_tooltip(LineStats{}, OpenFailure{"COM5", OpenFailure::Kind::busy, "Access is denied"});
    const int reason = html.indexOf(QStringLiteral("串口 COM5 无法打开：被其他程序占用"));
    // indexOf gives -1 for a missing text, and -1 would pass the order check below, so presence is
    // checked first.
    EXPECT_GE(reason, 0);
    EXPECT_LT(reason, html.indexOf(QStringLiteral("线路统计")));
    // The port name goes into HTML, so its angle brackets must be escaped; a raw "<b>" would act
    // as a tag and not be seen.
    EXPECT_TRUE(line_stats_tooltip(LineStats{}, OpenFailure{"<b>", OpenFailure::Kind::absent, ""})
                    .contains(QStringLiteral("串口 &lt;b&gt; 无法打开：不存在")));
    EXPECT_FALSE(line_stats_tooltip(LineStats{}).contains(QStringLiteral("无法打开")));
}

class StatusTooltip : public tuner_test::SimSuite {
  protected:
    void TearDown() override {
        _syncing = false;
        // The window goes before the base fixture is torn down, so it does not outlive what it is
        // connected to.
        window.reset();
        SimSuite::TearDown();
    }
    // Built with the fixture object, hence before SetUp runs. The callback answers like a settings
    // dialog that was cancelled.
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>([] { return std::nullopt; });
};

TEST_F(StatusTooltip, CountsFromTheStartOfTheConnectionAndLeavesTheLabelsTextAlone) {
    window->show();
    line_counter.record(LineOutcome::timeout, 3s);  // before the operator starts: not counted
    window->toggle_sync();
    EXPECT_EQ(window->status_label->text(), QStringLiteral("● 正在连接..."));
    // Read without a wait: the time-out recorded above must be gone by the time toggle_sync
    // returns.
    EXPECT_EQ(line_counter.snapshot().timeouts, 0u);

    // The connect job alone sends eleven: identity, parameters, then the cache refresh.
    ASSERT_TRUE(wait_until([] { return line_counter.snapshot().good >= 9; }, 8000));
    const QString shown = window->status_label->text();
    const QString tip = tooltip_now(window->status_label);
    EXPECT_EQ(window->status_label->text(), shown);
    const LineStats stats = line_counter.snapshot();
    EXPECT_TRUE(tip.contains(row("超时", "0")));
    EXPECT_TRUE(tip.contains(row("异常应答", "0")));
    EXPECT_FALSE(tip.contains(row("最近往返", "-")));
    EXPECT_FALSE(tip.contains(row("正常应答", "0")));
    EXPECT_EQ(stats.timeouts + stats.exceptions + stats.bad_frames + stats.port_faults, 0u);
}

TEST_F(StatusTooltip, TellsWhyTheConnectionFailedUntilAnOpenSucceeds) {
    window->show();
    connection_settings.set(ConnectionSettings{"/nonexistent/ttyUSB9", 9600, 1});
    // The label shows "连接失败" only until the next poll reports "未连接": watch the signal.
    QSignalSpy status(&bridge, &Bridge::status);
    window->toggle_sync();
    // Looks through all emissions since the spy was made, because a later status may already have
    // followed the wanted one.
    ASSERT_TRUE(wait_until([&] {
        for (const auto& emitted : status)
            if (emitted.at(1).toString() == QStringLiteral("串口 /nonexistent/ttyUSB9 连接失败")) return true;
        return false;
    }));
    EXPECT_TRUE(tooltip_now(window->status_label)
                    .contains(QStringLiteral("串口 /nonexistent/ttyUSB9 无法打开：不存在")));

    // toggle_sync flips between on and off, so the first call stops the failed attempt and the
    // second one starts with the new settings.
    window->toggle_sync();
    connection_settings.set(ConnectionSettings{sim->link(), 9600, 1});
    window->toggle_sync();
    // A good reply proves that the port was opened, so from here on the old reason must be gone.
    ASSERT_TRUE(wait_until([] { return line_counter.snapshot().good >= 1; }, 8000));
    EXPECT_FALSE(tooltip_now(window->status_label).contains(QStringLiteral("无法打开")));
    // Stopped, so that the connect job still under way opens no link for the next test.
    window->toggle_sync();
}
