#include <QSerialPortInfo>

#include "app/port_suggestions.h"

namespace tuner {

std::vector<SerialPortEntry> system_serial_ports() {
    std::vector<SerialPortEntry> ports;
    // The system location is the device path libmodbus opens (/dev/ttyUSB0); the
    // port name alone (ttyUSB0) would not open.
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.push_back({info.systemLocation(), info.manufacturer(), info.description()});
    return merged_ports(std::move(ports));
}

}  // namespace tuner
