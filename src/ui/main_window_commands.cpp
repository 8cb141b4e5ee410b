/*
 * Carries out the operator's commands in the window thread and leaves the serial work to jobs.
 * Connecting, reading and writing are handed to run_in_session, and stopping or changing the
 * settings leaves that session. sync_on records the button's state for the window, while _syncing
 * is set alongside it for code outside the window.
 */
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "bridge/runner.h"
#include "history/history_file.h"
#include "instrument/line_stats.h"
#include "instrument/modbus_link.h"
#include "instrument/registers.h"
#include "jobs/job_session.h"
#include "jobs/jobs.h"
#include "jobs/status_text.h"
#include "ui/main_window.h"

namespace tuner {

// One button for both directions: sync_on decides which half runs, and each half sets the flags,
// the timer, the session and the button text together.
void MainWindow::toggle_sync() {
    if (sync_on) {
        sync_on = false;
        _syncing = false;
        timer->stop();
        leave_link_session();
        sync_btn->setText(QStringLiteral("开始连接"));
        sync_btn->setStyleSheet(QString());
        on_status(false, QString::fromStdString(disconnected_text(connection_settings.get())));
        return;
    }
    sync_on = true;
    _syncing = true;
    line_counter.reset();  // the status label's figures count from here
    sync_btn->setText(QStringLiteral("停止连接"));
    sync_btn->setStyleSheet(QStringLiteral("background: #ef4444;"));
    status_label->setText(QStringLiteral("● 正在连接..."));
    status_label->setStyleSheet(QStringLiteral("color: #f59e0b;"));
    // Started ahead of the timer, whose first poll follows a second later.
    run_in_session(_worker_connect);
    timer->start();
}

void MainWindow::_poll() { start_poll_job(); }

void MainWindow::write_param(const QString& name) {
    // Looks in the core parameters first, then in the auxiliary ones; an unknown name gives null
    // and is ignored.
    QLineEdit* field = pid_inputs.value(name, aux_inputs.value(name, nullptr));
    if (!field) return;
    const QString text = field->text().trimmed();
    if (text.isEmpty()) {
        show_message(QStringLiteral("请先填写 %1 参数值").arg(name));
        return;
    }
    const auto value = parse_integer(text.toStdString());
    if (!value) {
        show_message(QStringLiteral("%1 参数必须是整数").arg(name));
        return;
    }
    // The job gets copies of the key and the number, so later edits in the field do not affect it.
    run_in_session([key = name.toStdString(), v = *value](const LinkSession& session) {
        _worker_write_pid(key, v, session);
    });
}

void MainWindow::read_pid() {
    run_in_session(_worker_read_pid);
    run_in_session(_worker_read_aux);
    run_in_session(refresh_pid_cache);
}

void MainWindow::clear_history() {
    QMessageBox box(this);
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(QStringLiteral("清空历史数据"));
    box.setText(QStringLiteral("确定要清空所有历史采集数据吗？"));
    QPushButton* confirm = box.addButton(QStringLiteral("确定清空"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.exec();
    // Only the confirm button goes on; Escape counts as cancel, so nothing is deleted by closing
    // the box.
    if (box.clickedButton() != confirm) return;
    show_message(clear_local_history() ? QStringLiteral("历史采集数据已清空")
                                       : QStringLiteral("清空失败，请检查 data 文件夹权限"));
}

void MainWindow::change_settings() {
    // Cancelling returns before the session is touched, so a running connection carries on.
    const auto chosen = ask_settings_();
    if (!chosen) return;
    // The session ends before the new settings are in force, so that no job of the
    // old one can open the new port.
    leave_link_session();
    connection_settings.set(*chosen);
    port_label->setText(QStringLiteral("串口 ") + QString::fromStdString(chosen->SERIAL_PORT));
    baud_label->setText(QStringLiteral("波特率 ") + QString::number(chosen->BAUDRATE));
    // Requested after the new settings are set, so the status shown is that of the new port.
    run_in_session(_worker_status);
}

// The flags and the session end come first, so that jobs are told to stop before the port is
// dropped.
void MainWindow::closeEvent(QCloseEvent* event) {
    _syncing = false;
    _stop = true;
    end_link_session();
    timer->stop();
    // A job stuck in a response time-out must not hold the window open: when the line
    // is busy, the port closes with the process instead.
    try_drop_link();
    event->accept();
}

}  // namespace tuner
