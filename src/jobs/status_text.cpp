/*
 * Builds the operator's connection lines by joining fixed text with the port of the settings
 * passed in; the connected line adds baud rate and address.
 */
#include "jobs/status_text.h"

namespace tuner {

std::string connected_text(const ConnectionSettings& s) {
    return "串口 " + s.SERIAL_PORT + " 已连接 \u00B7 波特率 " + std::to_string(s.BAUDRATE) + " \u00B7 地址 " +
           s.SLAVE_ID.to_string();
}

std::string disconnected_text(const ConnectionSettings& s) { return "串口 " + s.SERIAL_PORT + " 未连接"; }

std::string connect_failed_text(const ConnectionSettings& s) { return "串口 " + s.SERIAL_PORT + " 连接失败"; }

}  // namespace tuner
