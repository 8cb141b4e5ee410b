#include "app/port_suggestions.h"

#include <QSerialPortInfo>
#include <QStandardItemModel>

namespace tuner {
namespace {

constexpr int NAME_ROLE = Qt::UserRole;

}  // namespace

std::vector<SerialPortEntry> system_serial_ports() {
    std::vector<SerialPortEntry> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
#ifdef Q_OS_WIN
        // libmodbus opens "COM3" by that name; the system location is \\.\COM3.
        const QString name = info.portName();
#else
        const QString name = info.systemLocation();
#endif
        ports.push_back({name, info.manufacturer(), info.description()});
    }
    return ports;
}

QString port_suggestion_text(const SerialPortEntry& port) {
    QStringList about;
    for (const QString& part : {port.manufacturer.trimmed(), port.description.trimmed()})
        if (!part.isEmpty()) about << part;
    if (about.isEmpty()) return port.name;
    return port.name + QStringLiteral(" — ") + about.join(QLatin1Char(' '));
}

PortCompleter::PortCompleter(QObject* parent) : QCompleter(parent) {
    setModel(new QStandardItemModel(this));
    setCaseSensitivity(Qt::CaseInsensitive);
    setFilterMode(Qt::MatchContains);
    setCompletionRole(Qt::DisplayRole);
}

void PortCompleter::set_ports(const std::vector<SerialPortEntry>& ports) {
    auto* items = static_cast<QStandardItemModel*>(model());
    items->clear();
    for (const SerialPortEntry& port : ports) {
        auto* item = new QStandardItem(port_suggestion_text(port));
        item->setData(port.name, NAME_ROLE);
        item->setEditable(false);
        items->appendRow(item);
    }
}

QString PortCompleter::pathFromIndex(const QModelIndex& index) const {
    return index.data(NAME_ROLE).toString();
}

}  // namespace tuner
