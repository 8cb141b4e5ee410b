#include "app/setup_dialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "base/settings.h"

namespace tuner {
namespace {

const char* const kDialogStyle =
    "QDialog { background: #1e293b; }"
    "QLabel { color: #ffffff; font-size: 15px; font-weight: 600; }"
    "QLineEdit { background: #ffffff; color: #0f172a; border: 2px solid #3b82f6; border-radius: 6px;"
    " padding: 8px 10px; font-size: 15px; font-weight: 600; }"
    "QPushButton { background: #3b82f6; color: #ffffff; border: none; border-radius: 6px;"
    " padding: 8px 20px; font-size: 14px; font-weight: 600; }"
    "QPushButton:hover { background: #2563eb; }"
    "QComboBox { background: #ffffff; color: #0f172a; border: 2px solid #3b82f6; border-radius: 6px;"
    " padding: 8px 10px; font-size: 15px; font-weight: 600; }"
    "QComboBox::drop-down { border: none; width: 24px; }"
    "QComboBox QAbstractItemView { background: #ffffff; color: #0f172a;"
    " selection-background-color: #3b82f6; selection-color: #ffffff; }";

// The port suggestions look like the baud rate's list.
const char* const kSuggestionStyle =
    "QAbstractItemView { background: #ffffff; color: #0f172a; font-size: 14px;"
    " selection-background-color: #3b82f6; selection-color: #ffffff; }";

}  // namespace

SetupDialog::SetupDialog(QWidget* parent, PortLister list_ports)
    : QDialog(parent), list_ports_(std::move(list_ports)) {
    const ConnectionSettings current = connection_settings.get();

    setWindowTitle(QStringLiteral("连接设置"));
    setMinimumWidth(600);
    setStyleSheet(QString::fromUtf8(kDialogStyle));

    auto* form = new QFormLayout(this);
    form->setContentsMargins(24, 24, 24, 24);
    form->setSpacing(14);

    port_edit = new QLineEdit(QString::fromStdString(current.SERIAL_PORT), this);
    port_edit->setPlaceholderText(QStringLiteral("请输入串口号,如：COM3"));
    port_completer = new PortCompleter(this);
    port_completer->popup()->setStyleSheet(QString::fromUtf8(kSuggestionStyle));
    port_edit->setCompleter(port_completer);
    // After the completer's own filter, so this one sees the keys first.
    port_completer->popup()->installEventFilter(this);

    baud_combo = new QComboBox(this);
    for (int rate : BAUD_RATES) baud_combo->addItem(QString::number(rate), rate);
    const int selected = baud_combo->findData(current.BAUDRATE);
    if (selected >= 0) baud_combo->setCurrentIndex(selected);

    addr_edit = new QLineEdit(QString::fromStdString(current.SLAVE_ID.to_string()), this);
    addr_edit->setPlaceholderText(QStringLiteral("请输入从机地址，默认1"));

    form->addRow(QStringLiteral("串口号:"), port_edit);
    form->addRow(QStringLiteral("波特率:"), baud_combo);
    form->addRow(QStringLiteral("地址:"), addr_edit);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    // Some desktop styles add stock icons to these buttons; the dialog shows text only.
    for (auto* b : buttons->buttons()) b->setIcon(QIcon());
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &SetupDialog::_on_accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void SetupDialog::showEvent(QShowEvent* event) {
    // An adapter plugged in since the last time shows up the next time the dialog opens.
    port_completer->set_ports(list_ports_());
    QDialog::showEvent(event);
}

// The suggestions open as a port's name is typed, and the completer spends Enter on
// closing them. Where nothing was picked from them and the field already holds a
// whole port name, Enter confirms the dialog at once, as it does without the list;
// a suggestion picked with the arrow keys still goes into the field first.
bool SetupDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == port_completer->popup() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            !port_completer->popup()->currentIndex().isValid() &&
            port_completer->is_port_name(port_edit->text())) {
            port_completer->popup()->hide();
            _on_accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString SetupDialog::port() const { return port_edit->text().trimmed(); }

int SetupDialog::baud() const { return baud_combo->currentData().toInt(); }

Integer SetupDialog::address() const {
    auto parsed = parse_integer(addr_edit->text().toStdString());
    return parsed ? *parsed : connection_settings.get().SLAVE_ID;
}

void SetupDialog::_on_accept() {
    // The first failing check is shown; the dialog stays open with everything typed.
    if (port().isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("提示"), QStringLiteral("请输入串口"));
        return;
    }
    if (!parse_integer(addr_edit->text().toStdString())) {
        QMessageBox::warning(this, QStringLiteral("提示"), QStringLiteral("地址必须是整数"));
        return;
    }
    accept();
}

std::optional<ConnectionSettings> ask_connection_settings() {
    SetupDialog dialog;
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return ConnectionSettings{dialog.port().toStdString(), dialog.baud(), dialog.address()};
}

}  // namespace tuner
