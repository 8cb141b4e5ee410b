/*
 * Drives the main window against the simulated controller, from a button press to the label text,
 * and feeds its handlers made-up results where no instrument is needed. Commands start jobs whose
 * results come back as bridge signals, so most checks wait for a label, a spy or the history file
 * with a deadline. Where a check follows a command without a wait, the window must have done that
 * work inside the call. Connection settings, serial number and bridge live outside the window, so
 * the fixture clears the serial number and lets jobs run out between tests.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <functional>

#include "bridge/bridge.h"
#include "bridge/runner.h"
#include "chart/curve_chart_widget.h"
#include "history/history_file.h"
#include "instrument/identity.h"
#include "instrument/modbus_link.h"
#include "instrument/pid_cache.h"
#include "instrument/registers.h"
#include "support/modal.h"
#include "support/sim_suite.h"
#include "support/wait.h"
#include "ui/main_window.h"

using namespace tuner;

namespace {

void wait_ms(int ms) {
    // The condition is never met, so this lasts until the deadline. Signals still arrive
    // meanwhile, which the checks that nothing more happened rely on.
    wait_until([] { return false; }, ms);
}

class MainWindowTest : public tuner_test::SimSuite {
  protected:
    void SetUp() override {
        SimSuite::SetUp();
        // Forgets a serial number left by an earlier test before the new window is built.
        SERIAL_NO.set(std::nullopt);
        // next_settings is read at each call, so a test sets the dialog's answer just before
        // change_settings; nullopt acts as a cancelled dialog.
        window = std::make_unique<MainWindow>([this] { return next_settings; });
        window->show();
    }
    void TearDown() override {
        _syncing = false;
        window.reset();
        // Let jobs of this test finish before the next one changes the settings.
        wait_ms(300);
        SimSuite::TearDown();
    }

    QString status_text() const { return window->status_label->text(); }
    QString message() const { return window->statusBar()->currentMessage(); }

    std::unique_ptr<MainWindow> window;
    std::optional<ConnectionSettings> next_settings;
};

}  // namespace

TEST_F(MainWindowTest, BuiltIdleWithTheSettingsShown) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmora电子 Q17M/Q17U PID参数优化工具V1.0"));
    EXPECT_EQ(window->port_label->text(), QString::fromStdString("串口 " + sim->link()));
    EXPECT_EQ(window->baud_label->text(), QStringLiteral("波特率 9600"));
    EXPECT_EQ(window->sync_btn->text(), QStringLiteral("开始连接"));
    EXPECT_EQ(window->footer->text(), QStringLiteral("更新时间: --"));
    EXPECT_EQ(window->pid_inputs.keys(), (QStringList{"p1", "p2", "rt"}));
    EXPECT_EQ(window->aux_inputs.size(), 4);
    // The status job started by the constructor reports the closed link in red.
    EXPECT_TRUE(wait_until(
        [&] { return status_text() == QString::fromStdString("● 串口 " + sim->link() + " 未连接"); }));
    EXPECT_EQ(window->status_label->styleSheet(), QStringLiteral("color: #ef4444;"));
}

TEST_F(MainWindowTest, StartConnectsReadsEverythingAndRecordsEachTick) {
    window->toggle_sync();
    // The checks up to the first wait see the pending state, which toggle_sync must set itself,
    // before the connect job has reported.
    EXPECT_EQ(window->sync_btn->text(), QStringLiteral("停止连接"));
    EXPECT_EQ(window->sync_btn->styleSheet(), QStringLiteral("background: #ef4444;"));
    EXPECT_EQ(status_text(), QStringLiteral("● 正在连接..."));
    EXPECT_EQ(window->status_label->styleSheet(), QStringLiteral("color: #f59e0b;"));

    EXPECT_TRUE(
        wait_until([&] { return window->serial_label->text() == QStringLiteral("序列号 SIM00001"); }, 8000));
    // Needs no wait: on_device_info fills both labels from one result.
    EXPECT_EQ(window->version_label->text(), QStringLiteral("版本 V1.20"));
    for (auto* field : window->pid_inputs) EXPECT_TRUE(wait_until([&] { return !field->text().isEmpty(); }));
    for (auto* field : window->aux_inputs) EXPECT_TRUE(wait_until([&] { return !field->text().isEmpty(); }));
    EXPECT_EQ(window->pid_inputs["p1"]->text(), QStringLiteral("30"));  // the oven's starting P1
    EXPECT_TRUE(wait_until([&] { return status_text().contains(QStringLiteral("已连接")); }));
    EXPECT_EQ(window->status_label->styleSheet(), QStringLiteral("color: #22c55e;"));

    // Two records show that saving goes on after the first tick.
    EXPECT_TRUE(wait_until([&] { return read_local_history().size() >= 2; }, 6000));
    const auto records = read_local_history().records();
    EXPECT_EQ(records.back()["serial"], "SIM00001");
    EXPECT_EQ(records.back()["SV"], 100.0);
    EXPECT_TRUE(records.back().contains("PV"));
    EXPECT_TRUE(records.back().contains("PID"));
    EXPECT_FALSE(window->rt_data.empty());
    EXPECT_NE(window->footer->text(), QStringLiteral("更新时间: --"));
}

TEST_F(MainWindowTest, ConnectedAt1200BaudShowsTheWholeIdentityAndEveryParameter) {
    // A reply takes 8.3 ms a character here; the identity alone 225 ms.
    connection_settings.set(ConnectionSettings{sim->link(), 1200, 1});
    window->toggle_sync();
    EXPECT_TRUE(
        wait_until([&] { return window->serial_label->text() == QStringLiteral("序列号 SIM00001"); }, 8000));
    EXPECT_EQ(window->version_label->text(), QStringLiteral("版本 V1.20"));
    EXPECT_TRUE(wait_until([&] { return window->aux_inputs["fimv"]->text() == QStringLiteral("1"); }));
    // Read without a wait because on_aux fills the auxiliary fields from one map, so chy is there
    // once fimv is.
    EXPECT_EQ(window->aux_inputs["chy"]->text(), QStringLiteral("5"));
    // Also without a wait, so the PID values must have arrived no later than the auxiliary ones.
    for (auto* field : window->pid_inputs) EXPECT_FALSE(field->text().isEmpty());
    EXPECT_TRUE(wait_until([&] { return !read_local_history().empty(); }, 4000));
    EXPECT_EQ(read_local_history().records().back()["serial"], "SIM00001");
}

TEST_F(MainWindowTest, WriteReachesTheControllerAndIsFollowedByARead) {
    QSignalSpy pid(&bridge, &Bridge::pid);
    // The padded text differs from the "456" awaited below, so what was typed cannot meet that
    // condition by itself.
    window->pid_inputs["p1"]->setText(QStringLiteral("  456 "));
    const auto write_buttons = window->findChildren<QPushButton*>(QStringLiteral("writeBtn"));
    // Three PID fields and four auxiliary ones make seven buttons. Taking index 0 relies on the p1
    // row being created first.
    ASSERT_EQ(write_buttons.size(), 7);
    QTest::mouseClick(write_buttons[0], Qt::LeftButton);  // the p1 row's
    EXPECT_TRUE(wait_until([&] { return message() == QStringLiteral("p1 写入成功"); }));
    // The re-read that follows the success shows what the controller now holds.
    EXPECT_TRUE(wait_until([&] { return pid.size() >= 1 && window->pid_inputs["p1"]->text() == "456"; }));
    // Reads the parameters without going through the window, so a field that merely echoed the
    // typed number would not be enough.
    EXPECT_EQ(read_pid_params().value.value()["p1"], 456);
}

TEST_F(MainWindowTest, FieldsThatAreNotIntegersSendNothing) {
    // The connection is not started, so no polling adds frames and a change in the count could
    // only come from a write.
    const long before = sim->frames();
    // Blanks alone count as not filled in. The 12.5 below is filled in but no integer, and so gets
    // the other message.
    window->aux_inputs["fil"]->setText(QStringLiteral("   "));
    window->write_param(QStringLiteral("fil"));
    EXPECT_EQ(message(), QStringLiteral("请先填写 fil 参数值"));
    window->pid_inputs["p2"]->setText(QStringLiteral("12.5"));
    window->write_param(QStringLiteral("p2"));
    EXPECT_EQ(message(), QStringLiteral("p2 参数必须是整数"));
    wait_ms(300);
    EXPECT_EQ(sim->frames(), before);
}

TEST_F(MainWindowTest, StopTurnsGreenAndRedAndNoPollFollows) {
    QSignalSpy data(&bridge, &Bridge::data);
    window->toggle_sync();
    EXPECT_TRUE(wait_until([&] { return data.size() >= 1; }));
    window->toggle_sync();
    EXPECT_EQ(window->sync_btn->text(), QStringLiteral("开始连接"));
    EXPECT_EQ(window->sync_btn->styleSheet(), QString());
    // Checked at once: the stop sets this text itself and does not leave it to a job.
    EXPECT_EQ(status_text(), QString::fromStdString("● 串口 " + sim->link() + " 未连接"));
    EXPECT_EQ(window->status_label->styleSheet(), QStringLiteral("color: #ef4444;"));
    EXPECT_FALSE(window->timer->isActive());
    // Not even a job that had already begun reports after the stop.
    const int at_stop = data.size();
    // Another test here expects further polls within 1500 ms, so this is long enough to catch a
    // timer or job that outlived the stop.
    wait_ms(2200);
    EXPECT_EQ(data.size(), at_stop);
    // The same text after the wait: a late status from the old connection must not replace it.
    EXPECT_EQ(status_text(), QString::fromStdString("● 串口 " + sim->link() + " 未连接"));
}

TEST_F(MainWindowTest, StopAndSettingsChangeNeverWaitForTheLine) {
    // A silent controller holds the line for a time-out and the guard after it,
    // through the identification, every poll read and every auxiliary read.
    sim->command("silent on");
    window->toggle_sync();
    // Gives the connect job time to get held up on the silent line, so the timed calls below meet
    // a line in use and not an idle one.
    wait_ms(1500);
    const auto millis = [](const std::function<void()>& command) {
        QElapsedTimer clock;
        clock.start();
        command();
        return clock.elapsed();
    };
    next_settings = ConnectionSettings{sim->link(), 19200, 1};
    EXPECT_LT(millis([&] { window->change_settings(); }), 100);
    EXPECT_LT(millis([&] { window->toggle_sync(); }), 100);
    EXPECT_EQ(window->sync_btn->text(), QStringLiteral("开始连接"));

    // Once the controller answers again, a new connection polls as usual.
    sim->command("silent off");
    QSignalSpy data(&bridge, &Bridge::data);
    window->toggle_sync();
    EXPECT_TRUE(wait_until(
        [&] {
            // Searching the whole dump covers sv_error, pv_error and mv_error at once. The empty
            // check stands first because last() needs an entry.
            return !data.empty() && data.last().at(0).value<Map>().dump().find("error") == std::string::npos;
        },
        15000));
    // The speed chosen while the controller was silent is the one the new connection uses.
    EXPECT_TRUE(wait_until([&] { return status_text().contains(QStringLiteral("波特率 19200")); }));
}

// A USB adapter pulled out while the window polls, and put back: the polls find
// the port absent and the window shows the link down; once the port is back,
// polling resumes by itself within 2 s, with no second connect (identity and
// parameters are not read again).
TEST_F(MainWindowTest, PollingResumesByItselfOnceAPulledOutAdapterIsBack) {
    QSignalSpy data(&bridge, &Bridge::data);
    QSignalSpy device_info(&bridge, &Bridge::device_info);
    QSignalSpy aux(&bridge, &Bridge::aux);
    // True if a poll at index from or later holds a set value. A failed read leaves sv_error in
    // place of sv, so failed polls do not count.
    const auto answered_since = [&](int from) {
        for (int i = from; i < data.size(); ++i)
            if (data.at(i).at(0).value<Map>().contains("sv")) return true;
        return false;
    };
    window->toggle_sync();
    // Waits for the auxiliary read and a first record, so the unplugging hits a window that is
    // already polling and not one still connecting.
    ASSERT_TRUE(wait_until([&] { return aux.size() == 1 && !read_local_history().empty(); }, 8000));

    sim->command("unplug");
    const std::string gone = "串口未连接";
    const Map dead_poll{{"sv_error", gone}, {"pv_error", gone}, {"mv_error", gone}};
    // Comparing the whole map passes over a poll cut off halfway, with some readings and some
    // errors.
    ASSERT_TRUE(
        wait_until([&] { return !data.empty() && data.last().at(0).value<Map>() == dead_poll; }, 3000));
    EXPECT_EQ(message(), QString::fromStdString(gone));
    EXPECT_EQ(status_text(), QString::fromStdString("● 串口 " + sim->link() + " 未连接"));
    // Counted only after a fully failed poll, so records made before the unplugging are already in
    // and growth would mean a record without a port.
    const auto recorded = read_local_history().size();
    const int gone_polls = data.size();
    wait_ms(1500);
    EXPECT_GT(data.size(), gone_polls) << "polling goes on while the port is gone";
    EXPECT_FALSE(answered_since(gone_polls));
    EXPECT_EQ(read_local_history().size(), recorded);

    sim->command("plug");
    QElapsedTimer since_back;
    since_back.start();
    // Counting starts after the plug command, so earlier answers cannot satisfy the wait.
    const int back_from = data.size();
    // The wait allows 4 s although the limit is 2 s, so a return that is somewhat slow fails with
    // its measured time and not with a bare time-out.
    ASSERT_TRUE(wait_until([&] { return answered_since(back_from); }, 4000));
    EXPECT_LT(since_back.elapsed(), 2000);
    EXPECT_TRUE(wait_until([&] { return status_text().contains(QStringLiteral("已连接")); }));
    EXPECT_TRUE(wait_until([&] { return read_local_history().size() > recorded; }));
    EXPECT_EQ(device_info.size(), 1);
    EXPECT_EQ(aux.size(), 1);
    EXPECT_EQ(window->sync_btn->text(), QStringLiteral("停止连接"));
}

TEST_F(MainWindowTest, AWriteRefreshesTheCacheSoTheNextRecordCarriesIt) {
    // Gives P1 of the newest record, or a null Map while there is no record or it has no PID. Null
    // is neither a number nor equal to the written value, so the waits simply go on.
    const auto last_p1 = [] {
        const auto records = read_local_history().records();
        return records.empty() || !records.back().contains("PID") ? Map() : records.back()["PID"]["P1"];
    };
    window->toggle_sync();
    ASSERT_TRUE(wait_until([&] { return last_p1().is_number(); }, 8000));
    // One above the present value, for example 31 after 30, so a record from before the write
    // cannot meet the wait below.
    const int written = last_p1().get<int>() + 1;
    window->pid_inputs["p1"]->setText(QString::number(written));
    window->write_param(QStringLiteral("p1"));
    EXPECT_TRUE(wait_until([&] { return last_p1() == written; }, 6000));
}

TEST_F(MainWindowTest, ChangingSettingsWhileOnKeepsPollingWithTheNewLabels) {
    window->toggle_sync();
    next_settings = ConnectionSettings{sim->link(), 19200, 1};
    window->change_settings();
    // Labels, timer and stored settings are checked at once; only the status text has to wait for
    // the link to report the new speed.
    EXPECT_TRUE(window->timer->isActive());
    EXPECT_EQ(window->sync_btn->text(), QStringLiteral("停止连接"));
    EXPECT_EQ(window->baud_label->text(), QStringLiteral("波特率 19200"));
    EXPECT_EQ(connection_settings.get().BAUDRATE, 19200);
    EXPECT_TRUE(wait_until([&] { return status_text().contains(QStringLiteral("波特率 19200")); }, 6000));

    next_settings.reset();  // a cancelled dialog changes nothing
    window->change_settings();
    EXPECT_EQ(connection_settings.get().BAUDRATE, 19200);
}

TEST_F(MainWindowTest, ClearingTheHistoryAsksFirst) {
    // No connection runs in this test, so the serial number is set by hand before the record is
    // saved.
    SERIAL_NO.set(std::string("SIM00001"));
    ASSERT_EQ(save_local(Map{{"PV", 25.0}, {"time", "2099-01-01 00:00:00"}}), SaveOutcome::saved);
    window->rt_data.push_back(Map{{"PV", 1.0}});
    // The answer must be arranged before clear_history, which waits on the modal box. An empty
    // button text stands for Escape, the way out without pressing a button.
    const auto answer_with = [&](const QString& button) {
        auto answer = when_modal<QMessageBox>([&](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), QStringLiteral("清空历史数据"));
            EXPECT_EQ(box->text(), QStringLiteral("确定要清空所有历史采集数据吗？"));
            if (button.isEmpty()) {
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            for (auto* b : box->buttons())
                if (b->text() == button) b->click();
        });
        window->clear_history();
    };
    answer_with(QStringLiteral("取消"));
    answer_with(QString());
    // Both ways of declining must leave the record in the file.
    EXPECT_EQ(read_local_history().size(), 1u);
    answer_with(QStringLiteral("确定清空"));
    // The file is emptied, not removed: file_size would throw if it were missing.
    EXPECT_EQ(std::filesystem::file_size(DATA_FILE()), 0u);
    EXPECT_EQ(message(), QStringLiteral("历史采集数据已清空"));
    // The live points are kept apart from the file, so the one pushed above stays.
    EXPECT_EQ(window->rt_data.size(), 1u);
}

TEST_F(MainWindowTest, LiveChartKeepsTheLast300Points) {
    // With room for 300, the 301st point pushes out i = 0 and the front becomes i = 1 with PV 0.1.
    // MV 37.5 is a tie and goes to the even 38.
    for (int i = 0; i < 301; ++i) window->on_data(Map{{"sv", 100.0}, {"pv", i * 0.1}, {"mv", 37.5}});
    ASSERT_EQ(window->rt_data.size(), RT_WINDOW_POINTS);
    EXPECT_EQ(window->rt_data.front()["PV"], 0.1);
    EXPECT_EQ(window->rt_data.back()["MV"], "38%");
    EXPECT_EQ(window->rt_chart->points().size(), RT_WINDOW_POINTS);
}

TEST(ChartPoint, RoundsLikeTheHistoryAndDropsEmptyPolls) {
    // Both values are exact ties that go to the even digit: 25.25 becomes 25.2 and 36.5 becomes
    // 36, where rounding half up would give 25.3 and 37. The failed SV leaves no key, and the dump
    // fixes the key order too.
    const auto point =
        make_chart_point(Map{{"sv_error", "x"}, {"pv", 25.25}, {"mv", 36.5}}, "2024-05-01 13:45:07");
    ASSERT_TRUE(point);
    EXPECT_EQ(point->dump(), R"({"time":"2024-05-01 13:45:07","PV":25.2,"MV":"36%"})");
    // 0.4 rounds to zero but is still a reading, so a point is made.
    EXPECT_EQ(make_chart_point(Map{{"mv", 0.4}}, "t")->value("MV", ""), "0%");
    EXPECT_FALSE(make_chart_point(Map{{"sv_error", "a"}, {"pv_error", "b"}, {"mv_error", "c"}}, "t"));
}

TEST_F(MainWindowTest, PollResultsShowTheFirstErrorAndAlwaysStampTheFooter) {
    // The handler is called directly, without a connection. Of several errors the set value's is
    // shown, and no point is added as nothing was read.
    window->on_data(Map{{"sv_error", "A"}, {"pv_error", "B"}, {"mv_error", "C"}});
    EXPECT_EQ(message(), QStringLiteral("A"));
    EXPECT_TRUE(window->rt_data.empty());
    EXPECT_NE(window->footer->text(), QStringLiteral("更新时间: --"));
    // With three empty error texts there is none to show, so a general message takes their place.
    window->on_data(Map{{"sv_error", ""}, {"pv_error", ""}, {"mv_error", ""}});
    EXPECT_EQ(message(), QStringLiteral("所有数据读取失败"));
    // One failed read is reported even though the other two values arrived.
    window->on_data(Map{{"sv_error", "SV gone"}, {"pv", 20.0}, {"mv", 1.0}});
    EXPECT_EQ(message(), QStringLiteral("SV gone"));
}

TEST_F(MainWindowTest, DisplayHandlers) {
    window->aux_inputs["ctl"]->setText(QStringLiteral("7"));
    // A null value leaves its field alone, so the 7 set above survives while fimv from the same
    // map is shown.
    window->on_aux(Map{{"fil", 1}, {"ctl", nullptr}, {"chy", 3}, {"fimv", 10}});
    EXPECT_EQ(window->aux_inputs["ctl"]->text(), QStringLiteral("7"));
    EXPECT_EQ(window->aux_inputs["fimv"]->text(), QStringLiteral("10"));
    window->on_pid(Map{{"error", "串口未连接"}});
    EXPECT_EQ(message(), QStringLiteral("串口未连接"));
    // An empty version is shown as a dash, so the label does not end after its prefix.
    window->on_device_info(Map{{"serial", "A1"}, {"model", "M"}, {"version", ""}});
    EXPECT_EQ(window->serial_label->text(), QStringLiteral("序列号 A1"));
    EXPECT_EQ(window->version_label->text(), QStringLiteral("版本 -"));
    window->on_write_done(QStringLiteral("ctl"), false);
    EXPECT_EQ(message(), QStringLiteral("ctl 写入失败"));
}
