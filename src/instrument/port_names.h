#pragma once

#include <string>
#include <string_view>

namespace tuner {

// The path under which Windows opens the serial port the operator typed. COM1 to
// COM9 open by their bare names, COM10 and above (and the ports of virtual-port
// drivers) only in the device namespace, so every bare device name, one of letters,
// digits, '_' and '-', gets the "\\.\" prefix: COM3 gives \\.\COM3, COM10 gives
// \\.\COM10. Anything else (a name already in the device namespace, a path) stays
// as typed.
std::string windows_device_path(std::string_view typed);

}  // namespace tuner
