#pragma once

#include <string>

#include "base/settings.h"

namespace tuner {

// The three connection status lines, from one settings snapshot.
std::string connected_text(const ConnectionSettings& s);  // "串口 COM3 已连接 · 波特率 9600 · 地址 1"
std::string disconnected_text(const ConnectionSettings& s);    // "串口 COM3 未连接"
std::string connect_failed_text(const ConnectionSettings& s);  // "串口 COM3 连接失败"

}  // namespace tuner
