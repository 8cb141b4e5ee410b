#pragma once

#include <QDialog>

#include <optional>

#include "app/port_suggestions.h"
#include "base/integer.h"
#include "base/settings.h"

class QComboBox;
class QLineEdit;

namespace tuner {

// Asks for serial port, baud rate and slave address, prefilled with the connection
// settings in force. exec() gives Accepted only for entries that passed validation;
// callers read the accessors then and store them. The port field takes any text and
// suggests the ports `list_ports` gives, asked afresh each time the dialog is shown.
class SetupDialog : public QDialog {
    Q_OBJECT
  public:
    explicit SetupDialog(QWidget* parent = nullptr, PortLister list_ports = system_serial_ports);

    QString port() const;     // the port text, surrounding white space removed
    int baud() const;         // the selected rate
    Integer address() const;  // the address text as an integer; the current SLAVE_ID if it is none

    QLineEdit* port_edit;
    QComboBox* baud_combo;
    QLineEdit* addr_edit;
    PortCompleter* port_completer;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _on_accept();

    PortLister list_ports_;
};

// Runs a new dialog without a parent; the entered settings when accepted.
std::optional<ConnectionSettings> ask_connection_settings();

}  // namespace tuner
