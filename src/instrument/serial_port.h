#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "instrument/modbus_context.h"
#include "instrument/open_failure.h"

namespace tuner {

// The name under which the system opens the port the operator typed: as typed on
// POSIX systems (/dev/ttyUSB0), in the device namespace on Windows (see
// windows_device_path: COM10 only opens as \\.\COM10).
std::string port_device_path(std::string_view typed);

// Puts a port that has just opened into the state libmodbus leaves a port in on
// POSIX systems, before any byte is written: no hardware or software flow control,
// DTR and RTS on, NUL bytes kept, and writes that give up after a second. On Windows
// libmodbus keeps the handshaking the last program left on the port, and sets write
// time-outs only before its first read, so a write held back by flow control (our
// identification request is the first) would block for ever under serial_lock. On
// POSIX systems libmodbus' open already does it all. False when the port refused.
bool port_prepare(modbus_t* ctx);

// Why the open of `port` that has just failed on this thread failed, from the
// system's error (errno, or GetLastError on Windows: libmodbus' open leaves it as
// the system set it).
OpenFailure port_open_failure(const std::string& port);
// The kind of failure a system error code of a failed open stands for: an errno
// value on POSIX systems, a Win32 error on Windows.
OpenFailure::Kind open_failure_kind(unsigned long code);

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
