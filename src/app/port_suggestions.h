#pragma once

#include <QCompleter>
#include <QString>

#include <functional>
#include <vector>

namespace tuner {

// A serial port the system has now, as the connection dialog offers it.
struct SerialPortEntry {
    QString name;  // what the port field takes: COM3 on Windows, /dev/ttyUSB0 elsewhere
    QString manufacturer;
    QString description;
};

// Lists the serial ports present; called each time the connection dialog opens.
using PortLister = std::function<std::vector<SerialPortEntry>()>;

// The ports Qt's serial port module finds. Only the list comes from there: the
// line itself is libmodbus'.
std::vector<SerialPortEntry> system_serial_ports();

// "name — manufacturer description", leaving out what the system did not say;
// the name alone when it said nothing.
QString port_suggestion_text(const SerialPortEntry& port);

// Completes the port field from a list of ports: the popup shows each port with its
// maker and description and matches what was typed anywhere in that line, without
// regard to letter case, but only the port's name goes into the field. Text that
// matches no port stays as typed.
class PortCompleter : public QCompleter {
    Q_OBJECT
  public:
    explicit PortCompleter(QObject* parent = nullptr);

    void set_ports(const std::vector<SerialPortEntry>& ports);

    QString pathFromIndex(const QModelIndex& index) const override;
};

}  // namespace tuner
