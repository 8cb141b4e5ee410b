/*
 * Shows a dialog in which the operator narrows a day's history to the window that will be
 * submitted. The constructor shares one read-only history between the time index, the preview
 * chart and the final result, so the list is not parsed again when the window moves. A picker edit
 * or a shortcut ends in _on_change, which takes both picker values and derives the selection, the
 * chart highlight, the hint and the state of the OK button from them. selected_data then turns the
 * stored selection into records, so it reflects the last recomputation and is meant to be read
 * after the dialog was accepted.
 */
#include "ui/ai_time_dialog.h"

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "base/numbers.h"
#include "chart/curve_chart_widget.h"
#include "ui/history_points.h"

namespace tuner {
namespace {

// Fills whole seconds only, and from_qt reads whole seconds back, so a time passes through a
// picker and returns unchanged.
QDateTime to_qt(const LocalDateTime& t) {
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
}

LocalDateTime from_qt(const QDateTime& t) {
    const QDate d = t.date();
    const QTime h = t.time();
    return LocalDateTime{d.year(), d.month(), d.day(), h.hour(), h.minute(), h.second()};
}

// Adds one entry for each record, also where the time is missing, so that entry i belongs to
// record i. selected_data relies on this when it hands index positions to the history.
std::vector<std::optional<LocalDateTime>> times_of(const HistoryDay& history) {
    std::vector<std::optional<LocalDateTime>> times;
    times.reserve(history.size());
    for (std::size_t i = 0; i < history.size(); ++i) times.push_back(history.fields(i).time);
    return times;
}

QLabel* subtitle(const QString& text) {
    auto* l = new QLabel(text);
    l->setObjectName(QStringLiteral("subtitle"));
    return l;
}

const char* const kAxisFieldStyle =
    "QLineEdit{background:#ffffff;color:#0f172a;border:1px solid #3b82f6;border-radius:5px;padding:2px 8px;"
    "font-size:13px;font-weight:600;min-height:26px;}";
// The zoom buttons keep the theme's look but for a small horizontal padding.
const char* const kZoomButtonStyle = "QPushButton{padding-left:2px;padding-right:2px;}";

}  // namespace

SpanVerdict judge_span(double span_seconds, std::size_t count) {
    // Tested before the lower limit: a negative span is also below 300 and would otherwise be
    // reported as too short.
    if (span_seconds < 0) return {"开始时间不能晚于结束时间", false};
    if (span_seconds < 300)
        return {"时间跨度 " + format_fixed(span_seconds / 60, 1) + " 分钟，不能低于 5 分钟", false};
    // Both limits are inclusive: 300 and 7200 seconds pass. A span of 9000 seconds gives "2.50"
    // hours and is refused.
    if (span_seconds > 7200)
        return {"时间跨度 " + format_fixed(span_seconds / 3600, 2) + " 小时，不能超过 2 小时", false};
    // A span of valid length with no record in it still gets this hint, with a count of 0, but
    // leaves OK disabled.
    return {"已选择 " + std::to_string(count) + " 条数据，时间跨度 " + format_fixed(span_seconds / 60, 1) +
                " 分钟",
            count > 0};
}

AiTimeDialog::AiTimeDialog(HistoryDay records, QWidget* parent)
    : QDialog(parent),
      history(std::make_shared<const HistoryDay>(std::move(records))),
      times(times_of(*history)),
      points_(std::make_shared<const HistoryPoints>(history)) {
    // One reading of the clock serves both ends. When no record has a time, the two are equal, the
    // span is 0 and judge_span keeps OK disabled.
    const LocalDateTime now = local_now();
    first_dt = times.earliest().value_or(now);
    last_dt = times.latest().value_or(now);

    setWindowTitle(QStringLiteral("选择 AI 推理时间段"));
    resize(880, 640);
    // The widgets below are created without a parent. Adding them to this layout makes them
    // children of the dialog, which deletes them.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 20, 20, 20);
    root->setSpacing(12);

    root->addWidget(
        subtitle(QStringLiteral("请选择要提交给 AI 的历史数据时间段（最短 5 分钟，最长 2 小时）")));

    // Reads first_dt and last_dt for the limits, so both must be set before the first call. The
    // limits keep the operator within the recorded times.
    auto make_picker = [this](const LocalDateTime& value) {
        auto* edit = new QDateTimeEdit(to_qt(value));
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        edit->setCalendarPopup(true);
        edit->setMinimumDateTime(to_qt(first_dt));
        edit->setMaximumDateTime(to_qt(last_dt));
        edit->setDateTime(to_qt(value));
        return edit;
    };
    // The dialog opens with the whole history chosen. If that is five hours, OK starts disabled
    // and the hint says so until the window is narrowed.
    start_edit = make_picker(first_dt);
    end_edit = make_picker(last_dt);
    auto make_axis_field = [] {
        auto* edit = new QLineEdit();
        edit->setPlaceholderText(QStringLiteral("自动"));
        edit->setFixedWidth(70);
        edit->setStyleSheet(QString::fromUtf8(kAxisFieldStyle));
        return edit;
    };
    ymin_edit = make_axis_field();
    ymax_edit = make_axis_field();
    auto* time_row = new QHBoxLayout();
    time_row->setSpacing(12);
    time_row->addWidget(new QLabel(QStringLiteral("开始时间")));
    time_row->addWidget(start_edit);
    time_row->addWidget(new QLabel(QStringLiteral("结束时间")));
    time_row->addWidget(end_edit);
    time_row->addWidget(new QLabel(QStringLiteral("设定Y轴最小值")));
    time_row->addWidget(ymin_edit);
    time_row->addWidget(new QLabel(QStringLiteral("设定Y轴最大值")));
    time_row->addWidget(ymax_edit);
    root->addLayout(time_row);

    auto* shortcut_row = new QHBoxLayout();
    shortcut_row->addWidget(new QLabel(QStringLiteral("快捷选择:")));
    const std::pair<const char*, int> shortcuts[] = {
        {"近10分钟", 10}, {"近30分钟", 30}, {"近1小时", 60}, {"近2小时", 120}};
    for (const auto& [text, minutes] : shortcuts) {
        auto* button = new QPushButton(QString::fromUtf8(text));
        // The init-capture copies the minutes, since the loop variable is gone by the time the
        // button is clicked.
        connect(button, &QPushButton::clicked, this, [this, m = minutes] { _apply_shortcut(m); });
        shortcut_row->addWidget(button);
    }
    shortcut_row->addStretch();
    root->addLayout(shortcut_row);

    hint = subtitle(QString());
    hint->setStyleSheet(QStringLiteral("color: #f59e0b;"));
    root->addWidget(hint);

    chart = new CurveChartWidget();
    root->addWidget(chart, 1);

    auto* button_row = new QHBoxLayout();
    zoom_in_btn = new QPushButton(QStringLiteral("＋"));
    zoom_in_btn->setFixedWidth(36);
    zoom_in_btn->setToolTip(QStringLiteral("放大曲线（也可用鼠标滚轮）"));
    zoom_out_btn = new QPushButton(QStringLiteral("－"));
    zoom_out_btn->setFixedWidth(36);
    zoom_out_btn->setToolTip(QStringLiteral("缩小曲线"));
    // The theme's 16 pixels a side would leave 4 of the 36 for a full-width sign.
    for (auto* button : {zoom_in_btn, zoom_out_btn})
        button->setStyleSheet(QString::fromLatin1(kZoomButtonStyle));
    ok_btn = new QPushButton(QStringLiteral("开始AI推理"));
    auto* cancel_btn = new QPushButton(QStringLiteral("取消"));
    // Enter presses the button that has the focus, as in every dialog; where no
    // button has it (a picker, a Y field), Enter is the OK button, and does nothing
    // while OK is disabled. A button keeps the default only while it has the focus:
    // the dialog gives it back to OK when the focus moves on.
    ok_btn->setDefault(true);
    button_row->addWidget(zoom_in_btn);
    button_row->addWidget(zoom_out_btn);
    button_row->addStretch();
    button_row->addWidget(ok_btn);
    button_row->addWidget(cancel_btn);
    root->addLayout(button_row);

    // A picker also reports its value when it did not change (Enter does so): only a
    // change recomputes, so that the preview keeps its zoom.
    const auto on_picker = [this] {
        if (std::make_pair(start_edit->dateTime(), end_edit->dateTime()) != computed_for_) _on_change();
    };
    // Connected only now, when the hint, chart and OK button exist: _on_change uses all three.
    // Setting up the pickers above therefore triggers nothing, and the call at the end does the
    // first computation.
    connect(start_edit, &QDateTimeEdit::dateTimeChanged, this, on_picker);
    connect(end_edit, &QDateTimeEdit::dateTimeChanged, this, on_picker);
    // The Y limits affect the drawing alone, so they bypass _on_change and leave the selection and
    // the hint as they are.
    connect(ymin_edit, &QLineEdit::textChanged, this, &AiTimeDialog::_on_y_range_change);
    connect(ymax_edit, &QLineEdit::textChanged, this, &AiTimeDialog::_on_y_range_change);
    connect(zoom_in_btn, &QPushButton::clicked, chart, &CurveChartWidget::zoom_in);
    connect(zoom_out_btn, &QPushButton::clicked, chart, &CurveChartWidget::zoom_out);
    connect(ok_btn, &QPushButton::clicked, this, &AiTimeDialog::_on_accept);
    connect(cancel_btn, &QPushButton::clicked, this, &QDialog::reject);

    _on_change();
}

void AiTimeDialog::_on_change() {
    // Remembers which pair this result belongs to; on_picker compares against it to skip reports
    // without a change.
    computed_for_ = {start_edit->dateTime(), end_edit->dateTime()};
    const LocalDateTime start = from_qt(start_edit->dateTime());
    const LocalDateTime end = from_qt(end_edit->dateTime());
    const auto span = static_cast<double>(seconds_between(start, end));

    selection = times.select(start, end);
    chart->set_data(points_);
    chart->set_highlight(times.first_at_or_after(start), times.last_at_or_before(end));

    // The hint and the OK state come from the same verdict, so the text explains why the button is
    // disabled.
    const SpanVerdict verdict = judge_span(span, selection.count());
    hint->setText(QString::fromStdString(verdict.hint));
    ok_btn->setEnabled(verdict.ok_enabled);
}

// Counts back from the last record, not from the clock. With the last record at 12:00:00, 10
// minutes gives a start of 11:50:00; if the first record is at 11:55:00, the start is raised to
// that.
void AiTimeDialog::_apply_shortcut(int minutes) {
    const LocalDateTime end = last_dt;
    LocalDateTime start = end.plus_seconds(-60LL * minutes);
    if (start < first_dt) start = first_dt;
    // Without blocking, each setDateTime could recompute by itself, the first time with a new
    // start and an old end.
    const bool start_blocked = start_edit->blockSignals(true);
    const bool end_blocked = end_edit->blockSignals(true);
    start_edit->setDateTime(to_qt(start));
    end_edit->setDateTime(to_qt(end));
    // Puts back the earlier state instead of plain false, so a block set by a caller would
    // survive.
    start_edit->blockSignals(start_blocked);
    end_edit->blockSignals(end_blocked);
    // Called by hand because the blocked pickers reported nothing.
    _on_change();
}

// Reads both fields whichever one was edited, because the chart takes the two limits together.
void AiTimeDialog::_on_y_range_change() {
    const auto read = [](const QLineEdit* edit) { return _num(Map(edit->text().trimmed().toStdString())); };
    chart->set_y_range(read(ymin_edit), read(ymax_edit));
}

std::vector<Map> AiTimeDialog::selected_data() const { return history->records(times.positions(selection)); }

void AiTimeDialog::_on_accept() {
    // Repeats the count test of the verdict, so an empty selection cannot be accepted even if this
    // is called without the button. Returning without accept() keeps the dialog open for another
    // choice. The span limits are not tested again here; they rest on the disabled button.
    if (selection.count() == 0) {
        QMessageBox::warning(this, QStringLiteral("提示"), QStringLiteral("所选时间段内没有历史数据"));
        return;
    }
    accept();
}

}  // namespace tuner
