#include <QEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>

#include "base/integer.h"
#include "base/numbers.h"
#include "bridge/runner.h"
#include "history/history_file.h"
#include "instrument/identity.h"
#include "jobs/job_session.h"
#include "jobs/jobs.h"
#include "tuning/ai_job.h"
#include "tuning/answer_pictures.h"
#include "ui/ai_time_dialog.h"
#include "ui/answer_charts.h"
#include "ui/main_window.h"

namespace tuner {
namespace {

// QMessageBox fixes its own size on every show and layout pass, which would undo a
// larger minimum set beforehand, and lays itself out anew whenever its icon is set again
// (a change of style does that), which would drop a widget added to its layout. This one
// puts its minimum back after each pass and the answer's charts under its text, and
// leaves the operator free to make it bigger still.
class AnswerBox : public QMessageBox {
  public:
    using QMessageBox::QMessageBox;
    // The smallest size to allow. A default QSize counts as empty, so until this is set the box
    // behaves like a plain QMessageBox.
    QSize floor;

    // Charts under the text, taking the height the box's size leaves there.
    void set_charts(QWidget* charts) {
        charts_ = charts;
        place_charts();
    }

  protected:
    bool event(QEvent* e) override {
        const bool handled = QMessageBox::event(e);
        if (e->type() == QEvent::LayoutRequest) keep_floor();
        return handled;
    }
    void showEvent(QShowEvent* e) override {
        QMessageBox::showEvent(e);
        keep_floor();
    }
    void changeEvent(QEvent* e) override {
        QMessageBox::changeEvent(e);
        if (e->type() == QEvent::StyleChange && place_charts() && isVisible()) {
            setText(text());  // which sizes the box anew, the charts now in it
            keep_floor();
        }
    }

  private:
    void keep_floor() {
        if (floor.isEmpty()) return;
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setMinimumSize(floor);
    }
    // True where they had to be put (back) into the layout.
    bool place_charts() {
        auto* grid = qobject_cast<QGridLayout*>(layout());
        if (!charts_ || !grid || grid->indexOf(charts_) >= 0) return false;
        // The row under the text, in the text's column (the last: an icon and an
        // indent come before it).
        grid->addWidget(charts_, 1, grid->columnCount() - 1);
        grid->setRowStretch(1, 1);
        return true;
    }

    QPointer<QWidget> charts_;
};

// The information box has no room to spare of its own: its charts ask for this much.
constexpr QSize INFORMATION_CHARTS(380, 100);

// Doubles shortest with ".0" on whole values; absent statistics show as empty text.
QString stat_text(const Map& data, const char* key) {
    // A value that is present but not a number, such as null, is treated like an absent one.
    const auto it = data.find(key);
    if (it == data.end() || !it->is_number()) return QString();
    return QString::fromStdString(format_shortest(it->get<double>()));
}

// An absent count shows as empty text rather than a made-up 0.
QString count_text(const Map& data) {
    // Accepts integers only, so a count sent as 12.0 also gives empty text.
    const auto it = data.find("count");
    if (it == data.end() || !it->is_number_integer()) return QString();
    return QString::number(it->get<std::int64_t>());
}

QString stats_lines(const Map& data) {
    return QStringLiteral("MAXPD = %1（最大正偏差值）\nMAXND = %2（最大负偏差值）\nAD = %3（偏差平均值）")
        .arg(stat_text(data, "maxpd"), stat_text(data, "maxnd"), stat_text(data, "ad"));
}

}  // namespace

// Each check ends the command with its own message before anything on the window has changed, so
// the early returns have nothing to undo.
void MainWindow::ai_infer() {
    const auto warn = [this](const QString& text) {
        QMessageBox::warning(this, QStringLiteral("AI 推理"), text);
    };
    const auto serial = SERIAL_NO.get();
    if (!serial || serial->empty()) {
        warn(QStringLiteral("未读取到设备序列号，请先点击\u201c开始连接\u201d"));
        return;
    }
    HistoryDay history = read_local_history();
    if (history.empty()) {
        warn(QStringLiteral("本地暂无历史数据，请先开始同步采集"));
        return;
    }
    AiTimeDialog dialog(std::move(history), this);
    if (dialog.exec() != QDialog::Accepted) return;
    // Taken while the dialog still exists, since the selection lives in it.
    std::vector<Map> selected = dialog.selected_data();
    if (selected.empty()) {
        warn(QStringLiteral("所选时间段内没有历史数据"));
        return;
    }
    // Stays disabled until on_ai_result, so a second click cannot start another calculation in the
    // meantime.
    ai_btn->setEnabled(false);
    ai_btn->setText(QStringLiteral("AI正在计算中..."));
    ai_btn->setStyleSheet(QStringLiteral("color: red;"));
    show_message(QStringLiteral("AI 正在计算推理中..."));
    // The job outlives this call, so it owns the records and its own copy of the address. It takes
    // no link session and is therefore started with run_async.
    run_async([records = std::move(selected), url = ai_server_url] { _worker_ai_infer(records, url); });
}

void MainWindow::on_ai_status(const QString& text) { show_message(text); }

// A key without a row yields a null pointer, which callers must test for.
std::array<QLineEdit*, 4> MainWindow::_tuning_fields() const {
    return {pid_inputs.value(QStringLiteral("p1")), pid_inputs.value(QStringLiteral("p2")),
            pid_inputs.value(QStringLiteral("rt")), aux_inputs.value(QStringLiteral("ctl"))};
}

bool MainWindow::_same_as_current(std::int64_t p1, std::int64_t p2, std::int64_t rt, std::int64_t ctl) const {
    const std::array<std::int64_t, 4> recommended{p1, p2, rt, ctl};
    const auto fields = _tuning_fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!fields[i]) return false;
        // Blank or non-integer text counts as different, so the operator is then asked. " 120 "
        // equals 120, as blanks are trimmed.
        const auto value = parse_integer(fields[i]->text().trimmed().toStdString());
        if (!value || *value != Integer(recommended[i])) return false;
    }
    return true;
}

void MainWindow::on_ai_result(const Map& data) {
    ai_btn->setEnabled(true);
    ai_btn->setText(QStringLiteral("使用AI计算PID参数"));
    ai_btn->setStyleSheet(QString());
    statusBar()->clearMessage();

    if (data.contains("error")) {
        QMessageBox::warning(this, QStringLiteral("AI 推理"),
                             QString::fromStdString(data.value("error", "")));
        return;
    }
    const auto integer = [&](const char* key) { return data.value(key, std::int64_t{0}); };
    const std::array<std::int64_t, 4> values{integer("p1"), integer("p2"), integer("rt"), integer("ctl")};
    // The pictures of the answer, where it carries them and they are sound; without them
    // each box is as it always was.
    const auto pictures = read_answer_pictures(data);
    if (_same_as_current(values[0], values[1], values[2], values[3])) {
        AnswerBox info(QMessageBox::Information, QStringLiteral("AI 推理"),
                       QStringLiteral("当前PID参数已经是最佳配置，无需修改\n\n") + stats_lines(data),
                       QMessageBox::Ok, this);
        if (pictures) {
            QWidget* charts = answer_charts(*pictures, AnswerBoxKind::information, &info);
            charts->setMinimumSize(INFORMATION_CHARTS);
            info.set_charts(charts);
        }
        info.exec();
        return;
    }

    const QString text =
        QStringLiteral("基于 %1 条历史数据的 AI 推荐参数：\n\nP1 = %2\nP2 = %3\nRT = %4\nCTL = %5\n")
            .arg(count_text(data), QString::number(values[0]), QString::number(values[1]),
                 QString::number(values[2]), QString::number(values[3])) +
        stats_lines(data) + QStringLiteral("\n\n是否将 P1/P2/RT/CTL 写入仪表？");
    AnswerBox box(this);
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(QStringLiteral("AI 计算结果"));
    box.setText(text);
    const QSize hint = box.sizeHint();
    box.floor = QSize(static_cast<int>(hint.width() * 1.5), static_cast<int>(hint.height() * 1.5));
    box.setMinimumSize(box.floor);
    QPushButton* use = box.addButton(QStringLiteral("确定使用"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("放弃"), QMessageBox::RejectRole);
    if (pictures) box.set_charts(answer_charts(*pictures, AnswerBoxKind::recommendation, &box));
    box.exec();
    if (box.clickedButton() != use) {
        show_message(QStringLiteral("已取消写入"));
        return;
    }
    const auto fields = _tuning_fields();
    const char* const keys[] = {"p1", "p2", "rt", "ctl"};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i]) fields[i]->setText(QString::number(values[i]));
        run_in_session([name = std::string(keys[i]), value = values[i]](const LinkSession& session) {
            _worker_write_pid(name, Integer(value), session);
        });
    }
    show_message(QStringLiteral("已开始写入 AI 推荐参数"));
}

}  // namespace tuner
