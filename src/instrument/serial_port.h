#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "instrument/modbus_context.h"

namespace tuner {

// The name under which the system opens the port the operator typed: as typed on
// POSIX systems (/dev/ttyUSB0), in the device namespace on Windows (see
// windows_device_path: COM10 only opens as \\.\COM10).
std::string port_device_path(std::string_view typed);

// Raw access to the serial port under an open Modbus connection, for the one
// exchange libmodbus has no request for. This group is all that knows how the port
// is reached: the POSIX descriptor of an RTU context, or on Windows the Win32
// handle that libmodbus keeps in its private context. Every function fails (false /
// none) when the context holds no open port or the port reports an error. The
// caller holds serial_lock and has seen the link open.

// Drops whatever input is waiting on the port.
bool port_discard_input(modbus_t* ctx);
// Writes all of `bytes`.
bool port_write(modbus_t* ctx, std::string_view bytes);
// Waits up to `limit` for received bytes: true as soon as some are waiting, false
// when none came within `limit`.
std::optional<bool> port_wait_input(modbus_t* ctx, std::chrono::milliseconds limit);
// How many received bytes are waiting to be read.
std::optional<std::size_t> port_bytes_waiting(modbus_t* ctx);
// Reads up to `count` bytes that are already waiting, without blocking.
std::optional<std::string> port_read(modbus_t* ctx, std::size_t count);
// True when the port has hung up or reports an error, without waiting: a USB
// adapter pulled out, the far side of a pseudo-terminal closed. Such a port never
// works again, while its path may lead to the device once it is back.
bool port_hung_up(modbus_t* ctx);

}  // namespace tuner
