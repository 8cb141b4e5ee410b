#include <gtest/gtest.h>

#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <random>

#include "base/json_text.h"

#include "chart/curve_chart_widget.h"
#include "history/record_time.h"
#include "support/modal.h"
#include "ui/ai_time_dialog.h"
#include "ui/history_points.h"
#include "ui/time_index.h"

using namespace tuner;

namespace {

const LocalDateTime T0{2024, 5, 1, 8, 0, 0};

Map record_at(const Map& time, double pv = 25.0) {
    return Map{{"PV", pv}, {"SV", 100.0}, {"MV", "40%"}, {"time", time}};
}
Map record_at(const LocalDateTime& t, double pv = 25.0) { return record_at(Map(format_record_time(t)), pv); }

// One record every `step` seconds from T0 for `span` seconds, both ends included.
std::vector<Map> evenly(int span, int step = 60) {
    std::vector<Map> out;
    for (int s = 0; s <= span; s += step) out.push_back(record_at(T0.plus_seconds(s), 20.0 + s / 60.0));
    return out;
}

QDateTime qt(const LocalDateTime& t) {
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
}

QString hint_of(const AiTimeDialog& d) { return d.hint->text(); }

// The records as the history file holds them.
HistoryDay day_of(const std::vector<Map>& records) {
    std::string text;
    for (const auto& r : records) text += write_json(r) + "\n";
    return HistoryDay(text);
}

QPushButton* button(QWidget* parent, const QString& text) {
    for (auto* b : parent->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

}  // namespace

struct SpanCase {
    double seconds;
    std::size_t count;
    const char* hint;
    bool ok;
};

class JudgeSpan : public ::testing::TestWithParam<SpanCase> {};

TEST_P(JudgeSpan, HintAndOkButton) {
    const auto& c = GetParam();
    const SpanVerdict v = judge_span(c.seconds, c.count);
    EXPECT_EQ(v.hint, c.hint);
    EXPECT_EQ(v.ok_enabled, c.ok);
}

INSTANTIATE_TEST_SUITE_P(
    Spans, JudgeSpan,
    ::testing::Values(SpanCase{-1, 5, "开始时间不能晚于结束时间", false},
                      SpanCase{0, 3, "时间跨度 0.0 分钟，不能低于 5 分钟", false},
                      SpanCase{299, 10, "时间跨度 5.0 分钟，不能低于 5 分钟", false},
                      // 0.15 minutes is just below the tie as a double, so it rounds down.
                      SpanCase{9, 1, "时间跨度 0.1 分钟，不能低于 5 分钟", false},
                      SpanCase{300, 1, "已选择 1 条数据，时间跨度 5.0 分钟", true},
                      SpanCase{7200, 121, "已选择 121 条数据，时间跨度 120.0 分钟", true},
                      SpanCase{7201, 5, "时间跨度 2.00 小时，不能超过 2 小时", false},
                      // 2.005 hours is just below the tie as a double: 2.00, not 2.01.
                      SpanCase{7218, 5, "时间跨度 2.00 小时，不能超过 2 小时", false},
                      SpanCase{600, 0, "已选择 0 条数据，时间跨度 10.0 分钟", false}));

using Times = std::vector<std::optional<LocalDateTime>>;

TEST(TimeIndex, WindowTakesBothEndsAndNeverAnUnreadableTime) {
    const TimeIndex index(
        Times{T0.plus_seconds(-1), T0, std::nullopt, T0.plus_seconds(600), T0.plus_seconds(601)});
    const auto selection = index.select(T0, T0.plus_seconds(600));
    EXPECT_EQ(selection.count(), 2u);
    EXPECT_EQ(index.positions(selection), (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(index.select(T0.plus_seconds(600), T0).count(), 0u);
    EXPECT_EQ(index.earliest(), T0.plus_seconds(-1));
    EXPECT_EQ(index.latest(), T0.plus_seconds(601));
    EXPECT_FALSE(TimeIndex(Times{std::nullopt}).earliest());
}

TEST(TimeIndex, HighlightPositionsCountRecordsWhoseTimeDoesNotParse) {
    const TimeIndex index(
        Times{std::nullopt, T0, std::nullopt, T0.plus_seconds(60), T0.plus_seconds(120), std::nullopt});
    using Pair = std::pair<std::optional<long long>, std::optional<long long>>;
    const auto ends = [&](int from, int to) {
        return Pair{index.first_at_or_after(T0.plus_seconds(from)),
                    index.last_at_or_before(T0.plus_seconds(to))};
    };
    EXPECT_EQ(ends(0, 120), (Pair{1, 4}));
    EXPECT_EQ(ends(30, 90), (Pair{3, 3}));
    // A window in a gap: the first record after start lies beyond the last before end.
    EXPECT_EQ(ends(10, 50), (Pair{3, 1}));
    EXPECT_EQ(ends(200, 300), (Pair{std::nullopt, 4}));
    EXPECT_EQ(ends(-100, -50), (Pair{1, std::nullopt}));
}

// A clock set back leaves the file out of time order: the window still takes every
// record whose time lies in it, in file order, and the highlight runs from the first
// to the last of the records in file order that the two ends admit.
TEST(TimeIndex, AgreesWithAPassOverEveryRecordInAnyOrder) {
    std::mt19937 rng(5);
    for (int round = 0; round < 200; ++round) {
        Times times;
        const int n = static_cast<int>(rng() % 30);
        for (int i = 0; i < n; ++i)
            times.push_back(rng() % 5 == 0 ? std::nullopt : std::optional(T0.plus_seconds(rng() % 20)));
        const TimeIndex index(times);
        const LocalDateTime start = T0.plus_seconds(static_cast<int>(rng() % 24) - 2);
        const LocalDateTime end = T0.plus_seconds(static_cast<int>(rng() % 24) - 2);
        std::vector<std::size_t> inside;
        std::optional<long long> first, last;
        for (int i = 0; i < n; ++i) {
            if (!times[i]) continue;
            if (start <= *times[i] && *times[i] <= end) inside.push_back(static_cast<std::size_t>(i));
            if (!first && *times[i] >= start) first = i;
            if (*times[i] <= end) last = i;
        }
        EXPECT_EQ(index.positions(index.select(start, end)), inside);
        EXPECT_EQ(index.first_at_or_after(start), first);
        EXPECT_EQ(index.last_at_or_before(end), last);
        if (HasFailure()) return;
    }
}

TEST(AiTimeDialog, BuiltWithItsTextsAndPickers) {
    AiTimeDialog d(day_of(evenly(3600)), nullptr);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("选择 AI 推理时间段"));
    EXPECT_EQ(d.size(), QSize(880, 640));
    for (auto* edit : {d.start_edit, d.end_edit}) {
        EXPECT_EQ(edit->displayFormat(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        EXPECT_TRUE(edit->calendarPopup());
        EXPECT_EQ(edit->minimumDateTime(), qt(T0));
        EXPECT_EQ(edit->maximumDateTime(), qt(T0.plus_seconds(3600)));
    }
    for (auto* field : {d.ymin_edit, d.ymax_edit}) {
        EXPECT_EQ(field->placeholderText(), QStringLiteral("自动"));
        EXPECT_EQ(field->minimumWidth(), 70);
        EXPECT_EQ(field->maximumWidth(), 70);
    }
    EXPECT_EQ(d.hint->objectName(), QStringLiteral("subtitle"));
    EXPECT_EQ(d.hint->styleSheet(), QStringLiteral("color: #f59e0b;"));
    EXPECT_EQ(d.zoom_in_btn->text(), QStringLiteral("＋"));
    EXPECT_EQ(d.zoom_in_btn->toolTip(), QStringLiteral("放大曲线（也可用鼠标滚轮）"));
    EXPECT_EQ(d.zoom_out_btn->text(), QStringLiteral("－"));
    EXPECT_EQ(d.zoom_out_btn->toolTip(), QStringLiteral("缩小曲线"));
    EXPECT_EQ(d.ok_btn->text(), QStringLiteral("开始AI推理"));
    EXPECT_TRUE(d.chart->zoom_enabled());
}

TEST(AiTimeDialog, HistoryWithinLimitsOpensWhollyChosen) {
    auto history = evenly(3600);
    history.insert(history.begin() + 1, record_at(Map("not a time")));
    AiTimeDialog d(day_of(history), nullptr);
    EXPECT_EQ(d.start_edit->dateTime(), qt(T0));
    EXPECT_EQ(d.end_edit->dateTime(), qt(T0.plus_seconds(3600)));
    EXPECT_EQ(hint_of(d), QStringLiteral("已选择 61 条数据，时间跨度 60.0 分钟"));
    EXPECT_TRUE(d.ok_btn->isEnabled());
    EXPECT_EQ(d.selected_data().size(), 61u);
    for (const auto& r : d.selected_data()) EXPECT_NE(r["time"], "not a time");
    // The preview draws every record, the unreadable one too, and highlights them all.
    EXPECT_EQ(d.chart->points().size(), 62u);
    EXPECT_EQ(d.chart->highlight(), (std::pair<long long, long long>{0, 61}));
}

TEST(AiTimeDialog, LongHistoryIsRefusedUntilTheTwoHourShortcut) {
    // The latest record stands first in the list: the limits come from the times.
    auto history = evenly(3 * 3600, 300);
    std::rotate(history.rbegin(), history.rbegin() + 1, history.rend());
    const LocalDateTime last = T0.plus_seconds(3 * 3600);
    AiTimeDialog d(day_of(history), nullptr);
    EXPECT_EQ(d.first_dt, T0);
    EXPECT_EQ(d.last_dt, last);
    EXPECT_EQ(hint_of(d), QStringLiteral("时间跨度 3.00 小时，不能超过 2 小时"));
    EXPECT_FALSE(d.ok_btn->isEnabled());

    // Both pickers move without signals; the recomputation runs once on the pair.
    QSignalSpy start_moved(d.start_edit, &QDateTimeEdit::dateTimeChanged);
    QSignalSpy end_moved(d.end_edit, &QDateTimeEdit::dateTimeChanged);
    d.end_edit->setDateTime(qt(last.plus_seconds(-3600)));  // the shortcut must not start from here
    end_moved.clear();
    button(&d, QStringLiteral("近2小时"))->click();
    EXPECT_EQ(start_moved.size(), 0);
    EXPECT_EQ(end_moved.size(), 0);
    EXPECT_EQ(d.start_edit->dateTime(), qt(last.plus_seconds(-7200)));
    EXPECT_EQ(d.end_edit->dateTime(), qt(last));
    EXPECT_EQ(hint_of(d), QStringLiteral("已选择 25 条数据，时间跨度 120.0 分钟"));
    EXPECT_TRUE(d.ok_btn->isEnabled());
    EXPECT_EQ(d.selected_data().size(), 25u);
}

TEST(AiTimeDialog, ShortHistoryHoldsEveryShortcutAtTheFirstRecord) {
    AiTimeDialog d(day_of(evenly(180)), nullptr);
    for (const char* text : {"近10分钟", "近30分钟", "近1小时", "近2小时"}) {
        SCOPED_TRACE(text);
        d.start_edit->setDateTime(qt(T0.plus_seconds(60)));
        button(&d, QString::fromUtf8(text))->click();
        EXPECT_EQ(d.start_edit->dateTime(), qt(T0));
        EXPECT_EQ(d.end_edit->dateTime(), qt(T0.plus_seconds(180)));
        EXPECT_EQ(hint_of(d), QStringLiteral("时间跨度 3.0 分钟，不能低于 5 分钟"));
        EXPECT_FALSE(d.ok_btn->isEnabled());
        EXPECT_EQ(d.selected_data().size(), 4u);
    }
}

TEST(AiTimeDialog, NoReadableTimeOpensAtNowAndRefuses) {
    // The clock behind time() may lag the precise one by a few milliseconds.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    AiTimeDialog d(day_of({record_at(Map("x")), Map{{"PV", 30.0}}, record_at(Map(5))}), nullptr);
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    for (auto* edit : {d.start_edit, d.end_edit}) {
        EXPECT_GE(edit->dateTime(), before);
        EXPECT_LE(edit->dateTime(), after);
    }
    EXPECT_EQ(hint_of(d), QStringLiteral("时间跨度 0.0 分钟，不能低于 5 分钟"));
    EXPECT_FALSE(d.ok_btn->isEnabled());
    EXPECT_TRUE(d.selected_data().empty());
    EXPECT_EQ(d.chart->points().size(), 3u);
}

TEST(AiTimeDialog, StartAfterEndSelectsNothing) {
    AiTimeDialog d(day_of(evenly(3600)), nullptr);
    d.start_edit->setDateTime(qt(T0.plus_seconds(3000)));
    d.end_edit->setDateTime(qt(T0.plus_seconds(600)));
    EXPECT_EQ(hint_of(d), QStringLiteral("开始时间不能晚于结束时间"));
    EXPECT_FALSE(d.ok_btn->isEnabled());
    EXPECT_TRUE(d.selected_data().empty());
    EXPECT_FALSE(d.chart->highlight());
}

TEST(AiTimeDialog, WindowInAGapCannotBeAccepted) {
    auto history = evenly(600);
    for (auto& r : evenly(600)) {
        const auto t = _parse_time(r["time"]);
        r["time"] = format_record_time(t->plus_seconds(3600));
        history.push_back(r);
    }
    AiTimeDialog d(day_of(history), nullptr);
    d.show();
    d.start_edit->setDateTime(qt(T0.plus_seconds(1200)));
    d.end_edit->setDateTime(qt(T0.plus_seconds(3000)));
    EXPECT_EQ(hint_of(d), QStringLiteral("已选择 0 条数据，时间跨度 30.0 分钟"));
    EXPECT_FALSE(d.ok_btn->isEnabled());

    // Even when OK is reached another way, an empty selection keeps the dialog open.
    QString title, text;
    auto answer = when_modal<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    d._on_accept();
    EXPECT_EQ(title, QStringLiteral("提示"));
    EXPECT_EQ(text, QStringLiteral("所选时间段内没有历史数据"));
    EXPECT_TRUE(d.isVisible());
    EXPECT_NE(d.result(), QDialog::Accepted);
}

struct AxisCase {
    const char* ymin;
    const char* ymax;
    bool fixed;
};

class AxisFields : public ::testing::TestWithParam<AxisCase> {};

TEST_P(AxisFields, FixTheTemperatureAxisOnlyWhenBothReadAndMaxIsAbove) {
    AiTimeDialog d(day_of(evenly(3600)), nullptr);
    const auto automatic = d.chart->visible_temp_range();
    ASSERT_NE(automatic, (std::pair<double, double>{20, 40}));
    d.ymin_edit->setText(QStringLiteral("20"));
    d.ymax_edit->setText(QStringLiteral("40"));
    ASSERT_EQ(d.chart->visible_temp_range(), (std::pair<double, double>{20, 40}));

    d.ymin_edit->setText(QString::fromUtf8(GetParam().ymin));
    d.ymax_edit->setText(QString::fromUtf8(GetParam().ymax));
    // A change of the window keeps whatever the fields say.
    button(&d, QStringLiteral("近30分钟"))->click();
    const std::pair<double, double> fixed{20, 40};
    EXPECT_EQ(d.chart->visible_temp_range(), GetParam().fixed ? fixed : automatic);
}

INSTANTIATE_TEST_SUITE_P(Texts, AxisFields,
                         ::testing::Values(AxisCase{"20", "40", true}, AxisCase{" 20 ", "\u300040", true},
                                           AxisCase{"２0", "4e1", true}, AxisCase{"20", "10", false},
                                           AxisCase{"20", "20", false}, AxisCase{"20", "", false},
                                           AxisCase{"", "40", false}, AxisCase{"20%", "40", false},
                                           AxisCase{"20", "4,0", false}));

TEST(AiTimeDialog, MovingTheWindowShowsTheWholeHistoryAgain) {
    AiTimeDialog d(day_of(evenly(3600)), nullptr);
    const auto whole = d.chart->visible_x_range();
    d.zoom_in_btn->click();
    ASSERT_NE(d.chart->visible_x_range(), whole);
    d.start_edit->setDateTime(qt(T0.plus_seconds(60)));
    EXPECT_EQ(d.chart->visible_x_range(), whole);

    d.zoom_in_btn->click();
    d.zoom_in_btn->click();
    d.zoom_out_btn->click();
    ASSERT_NE(d.chart->visible_x_range(), whole);
    button(&d, QStringLiteral("近1小时"))->click();
    EXPECT_EQ(d.chart->visible_x_range(), whole);
}

// Enter where no button has the focus is the OK button, and nothing while OK is
// disabled. Qt once made the first shortcut, "近10分钟", the default: Enter in a
// picker applied that shortcut, and the operator submitted another window than the
// one typed.
TEST(AiTimeDialog, EnterInAPickerOrAnAxisFieldIsOkWhenEnabledAndNothingOtherwise) {
    AiTimeDialog d(day_of(evenly(3 * 3600)), nullptr);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    const auto still_whole_history = [&] {
        EXPECT_EQ(d.start_edit->dateTime(), qt(T0));
        EXPECT_EQ(d.end_edit->dateTime(), qt(T0.plus_seconds(3 * 3600)));
        EXPECT_EQ(d.selected_data().size(), 181u);
        EXPECT_TRUE(d.isVisible());
    };
    // Three hours: OK is disabled, so Enter does nothing at all; a picker reports
    // its unchanged value again, which must not even drop the preview's zoom.
    d.zoom_in_btn->click();
    const auto zoomed = d.chart->visible_x_range();
    for (QWidget* field :
         std::initializer_list<QWidget*>{d.start_edit, d.end_edit, d.ymin_edit, d.ymax_edit}) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
        still_whole_history();
        EXPECT_EQ(d.chart->visible_x_range(), zoomed);
    }
    // A shortcut that had the focus is the default no more once the focus moved on.
    QTest::mouseClick(button(&d, QStringLiteral("近10分钟")), Qt::LeftButton);
    d.start_edit->setFocus();
    d.start_edit->setDateTime(qt(T0));
    d.end_edit->setDateTime(qt(T0.plus_seconds(3 * 3600)));
    QTest::keyClick(d.start_edit, Qt::Key_Return);
    still_whole_history();

    // Two hours typed: Enter is the OK button and takes exactly that window.
    d.start_edit->setDateTime(qt(T0.plus_seconds(3600)));
    d.end_edit->setFocus();
    QTest::keyClick(d.end_edit, Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const auto selected = d.selected_data();
    ASSERT_EQ(selected.size(), 121u);
    EXPECT_EQ(selected.front()["time"], format_record_time(T0.plus_seconds(3600)));
}

// A focused push button is what Enter presses, as in every dialog, and Space too.
// An operator who tabbed to "取消" and pressed Enter to back out once sent the
// window to the tuning service instead.
struct FocusedKey {
    const char* name;
    const char* button;
    Qt::Key key;
    const char* outcome;  // rejected, accepted, last ten minutes, zoomed
};

class FocusedButton : public ::testing::TestWithParam<FocusedKey> {};

TEST_P(FocusedButton, IsWhatTheKeyPresses) {
    const FocusedKey& c = GetParam();
    AiTimeDialog d(day_of(evenly(3600)), nullptr);  // an hour: OK is enabled
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    const auto whole = d.chart->visible_x_range();
    QPushButton* target = button(&d, QString::fromUtf8(c.button));
    target->setFocus();
    QTest::keyClick(target, c.key);
    const std::string outcome = c.outcome;
    EXPECT_EQ(d.result(), outcome == "rejected"   ? QDialog::Rejected
                          : outcome == "accepted" ? QDialog::Accepted
                                                  : 0);
    EXPECT_EQ(d.isVisible(), outcome != "rejected" && outcome != "accepted");
    if (outcome == "last ten minutes") {
        EXPECT_EQ(d.start_edit->dateTime(), qt(T0.plus_seconds(3000)));
        EXPECT_EQ(d.selected_data().size(), 11u);
    }
    if (outcome == "zoomed") {
        EXPECT_NE(d.chart->visible_x_range(), whole);
    } else {
        EXPECT_EQ(d.chart->visible_x_range(), whole);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FocusedButton,
    ::testing::Values(FocusedKey{"CancelReturn", "取消", Qt::Key_Return, "rejected"},
                      FocusedKey{"CancelEnter", "取消", Qt::Key_Enter, "rejected"},
                      FocusedKey{"CancelSpace", "取消", Qt::Key_Space, "rejected"},
                      FocusedKey{"ShortcutReturn", "近10分钟", Qt::Key_Return, "last ten minutes"},
                      FocusedKey{"ShortcutSpace", "近10分钟", Qt::Key_Space, "last ten minutes"},
                      FocusedKey{"ZoomReturn", "＋", Qt::Key_Return, "zoomed"},
                      FocusedKey{"ZoomSpace", "＋", Qt::Key_Space, "zoomed"},
                      FocusedKey{"OkReturn", "开始AI推理", Qt::Key_Return, "accepted"},
                      FocusedKey{"OkSpace", "开始AI推理", Qt::Key_Space, "accepted"}),
    [](const auto& info) { return info.param.name; });

// The preview reads a day of history without making a map of every record: what it
// draws and shows must be what the records themselves say.
TEST(HistoryPoints, ConvertAndShowWhatTheRecordsHold) {
    const std::vector<Map> records{
        Map{{"PV", 25.3}, {"SV", 30.0}, {"MV", "37%"}, {"time", "2024-05-01 08:00:00"}},
        Map{{"PV", "26.5"}, {"SV", true}, {"MV", 45}, {"time", "2024-05-01 08:00:01"}},
        Map{{"PV", "inf"}, {"SV", nullptr}, {"MV", "nan%"}},
        Map{{"MV", " 12% "}, {"SV", Map::array({1})}},
        Map{{"PV", -0.0}, {"MV", "\u0031\uFF12%"}, {"serial", "x"}},
        Map::object()};
    auto day = std::make_shared<const HistoryDay>(day_of(records));
    const HistoryPoints points(day);
    ASSERT_EQ(points.size(), records.size());
    const ChartSamples fast = points.convert(), reference = convert_samples(records);
    const auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) {
                   return (std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y));
               });
    };
    EXPECT_TRUE(same(fast.pv, reference.pv));
    EXPECT_TRUE(same(fast.sv, reference.sv));
    EXPECT_TRUE(same(fast.mv, reference.mv));
    EXPECT_EQ(fast.temp_low, reference.temp_low);
    EXPECT_EQ(fast.temp_high, reference.temp_high);
    for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(points.point(i), records[i]) << i;
}
