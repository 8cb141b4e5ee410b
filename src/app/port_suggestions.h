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

// The serial ports the system has now, named as the port field takes them, in the
// order merged_ports gives. Only the list comes from here: the line itself is
// libmodbus'.
std::vector<SerialPortEntry> system_serial_ports();

// The ports as the dialog offers them: one entry per name (names trimmed, entries
// without one dropped), in natural order, so COM2 comes before COM10 and
// /dev/ttyS2 before /dev/ttyS10; letters compare without regard to case, digit runs
// by their value. Entries with the same name are one: the first found keeps its
// texts and takes the ones it lacks from the later. A description that ends with the
// port's own name in parentheses, as Windows' friendly names do ("USB Serial Port
// (COM3)"), loses that ending.
std::vector<SerialPortEntry> merged_ports(std::vector<SerialPortEntry> found);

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
    // True when `text`, trimmed, is the whole name of a listed port (letter case
    // aside, as Windows names ports).
    bool is_port_name(const QString& text) const;

    QString pathFromIndex(const QModelIndex& index) const override;
};

}  // namespace tuner
