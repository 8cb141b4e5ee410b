#include <gtest/gtest.h>

#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <algorithm>

#include "chart/curve_chart_widget.h"
#include "history/record_time.h"
#include "support/modal.h"
#include "ui/ai_time_dialog.h"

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

TEST(InRange, BothEndsCountAndUnreadableTimesNeverDo) {
    const LocalDateTime start = T0, end = T0.plus_seconds(600);
    EXPECT_TRUE(_in_range(record_at(start), start, end));
    EXPECT_TRUE(_in_range(record_at(end), start, end));
    EXPECT_FALSE(_in_range(record_at(start.plus_seconds(-1)), start, end));
    EXPECT_FALSE(_in_range(record_at(end.plus_seconds(1)), start, end));
    EXPECT_FALSE(_in_range(record_at(Map("2024-05-01T08:01:00")), start, end));
    EXPECT_FALSE(_in_range(record_at(Map(1714550460)), start, end));
    EXPECT_FALSE(_in_range(Map{{"PV", 1.0}}, start, end));
}

TEST(HighlightIndices, PositionsCountRecordsWhoseTimeDoesNotParse) {
    const std::vector<Map> history{record_at(Map("bad")),           record_at(T0),
                                   record_at(Map(nullptr)),         record_at(T0.plus_seconds(60)),
                                   record_at(T0.plus_seconds(120)), record_at(Map("also bad"))};
    using Pair = std::pair<std::optional<long long>, std::optional<long long>>;
    EXPECT_EQ(highlight_indices(history, T0, T0.plus_seconds(120)), (Pair{1, 4}));
    EXPECT_EQ(highlight_indices(history, T0.plus_seconds(30), T0.plus_seconds(90)), (Pair{3, 3}));
    // A window in a gap: the first record after start lies beyond the last before end.
    EXPECT_EQ(highlight_indices(history, T0.plus_seconds(10), T0.plus_seconds(50)), (Pair{3, 1}));
    EXPECT_EQ(highlight_indices(history, T0.plus_seconds(200), T0.plus_seconds(300)),
              (Pair{std::nullopt, 4}));
    EXPECT_EQ(highlight_indices(history, T0.plus_seconds(-100), T0.plus_seconds(-50)),
              (Pair{1, std::nullopt}));
}

TEST(AiTimeDialog, BuiltWithItsTextsAndPickers) {
    AiTimeDialog d(evenly(3600), nullptr);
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
    AiTimeDialog d(history, nullptr);
    EXPECT_EQ(d.start_edit->dateTime(), qt(T0));
    EXPECT_EQ(d.end_edit->dateTime(), qt(T0.plus_seconds(3600)));
    EXPECT_EQ(hint_of(d), QStringLiteral("已选择 61 条数据，时间跨度 60.0 分钟"));
    EXPECT_TRUE(d.ok_btn->isEnabled());
    EXPECT_EQ(d.selected_data.size(), 61u);
    for (const auto& r : d.selected_data) EXPECT_NE(r["time"], "not a time");
    // The preview draws every record, the unreadable one too, and highlights them all.
    EXPECT_EQ(d.chart->data().size(), 62u);
    EXPECT_EQ(d.chart->highlight(), (std::pair<long long, long long>{0, 61}));
}

TEST(AiTimeDialog, LongHistoryIsRefusedUntilTheTwoHourShortcut) {
    // The latest record stands first in the list: the limits come from the times.
    auto history = evenly(3 * 3600, 300);
    std::rotate(history.rbegin(), history.rbegin() + 1, history.rend());
    const LocalDateTime last = T0.plus_seconds(3 * 3600);
    AiTimeDialog d(history, nullptr);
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
    EXPECT_EQ(d.selected_data.size(), 25u);
}

TEST(AiTimeDialog, ShortHistoryHoldsEveryShortcutAtTheFirstRecord) {
    AiTimeDialog d(evenly(180), nullptr);
    for (const char* text : {"近10分钟", "近30分钟", "近1小时", "近2小时"}) {
        SCOPED_TRACE(text);
        d.start_edit->setDateTime(qt(T0.plus_seconds(60)));
        button(&d, QString::fromUtf8(text))->click();
        EXPECT_EQ(d.start_edit->dateTime(), qt(T0));
        EXPECT_EQ(d.end_edit->dateTime(), qt(T0.plus_seconds(180)));
        EXPECT_EQ(hint_of(d), QStringLiteral("时间跨度 3.0 分钟，不能低于 5 分钟"));
        EXPECT_FALSE(d.ok_btn->isEnabled());
        EXPECT_EQ(d.selected_data.size(), 4u);
    }
}

TEST(AiTimeDialog, NoReadableTimeOpensAtNowAndRefuses) {
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    AiTimeDialog d({record_at(Map("x")), Map{{"PV", 30.0}}, record_at(Map(5))}, nullptr);
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    for (auto* edit : {d.start_edit, d.end_edit}) {
        EXPECT_GE(edit->dateTime(), before);
        EXPECT_LE(edit->dateTime(), after);
    }
    EXPECT_EQ(hint_of(d), QStringLiteral("时间跨度 0.0 分钟，不能低于 5 分钟"));
    EXPECT_FALSE(d.ok_btn->isEnabled());
    EXPECT_TRUE(d.selected_data.empty());
    EXPECT_EQ(d.chart->data().size(), 3u);
}

TEST(AiTimeDialog, StartAfterEndSelectsNothing) {
    AiTimeDialog d(evenly(3600), nullptr);
    d.start_edit->setDateTime(qt(T0.plus_seconds(3000)));
    d.end_edit->setDateTime(qt(T0.plus_seconds(600)));
    EXPECT_EQ(hint_of(d), QStringLiteral("开始时间不能晚于结束时间"));
    EXPECT_FALSE(d.ok_btn->isEnabled());
    EXPECT_TRUE(d.selected_data.empty());
    EXPECT_FALSE(d.chart->highlight());
}

TEST(AiTimeDialog, WindowInAGapCannotBeAccepted) {
    auto history = evenly(600);
    for (auto& r : evenly(600)) {
        const auto t = _parse_time(r["time"]);
        r["time"] = format_record_time(t->plus_seconds(3600));
        history.push_back(r);
    }
    AiTimeDialog d(history, nullptr);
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
    AiTimeDialog d(evenly(3600), nullptr);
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
    AiTimeDialog d(evenly(3600), nullptr);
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
