#pragma once

#include <optional>
#include <string>

#include "base/guarded.h"

namespace tuner {

// Why a serial port did not open.
struct OpenFailure {
    enum class Kind {
        absent,  // no such port (a wrong name, an adapter not plugged in)
        busy,    // another program has it (Windows opens a COM port for one handle)
        denied,  // the user may not open it (POSIX: not in the group that owns it)
        other,   // see `system_text`
    };
    std::string port;  // as the operator typed it
    Kind kind = Kind::other;
    std::string system_text;  // the system's own words for the error

    friend bool operator==(const OpenFailure& a, const OpenFailure& b) {
        return a.port == b.port && a.kind == b.kind && a.system_text == b.system_text;
    }
};

// The reason as the operator reads it: "不存在", "被其他程序占用", "无权访问", or
// the system's own words for anything else.
std::string open_failure_reason(const OpenFailure& failure);

// The failure of the last open of a port in this process, none once an open has
// succeeded since. Written under serial_lock, read by the window thread.
inline Guarded<std::optional<OpenFailure>>& last_open_failure =
    never_destroyed<Guarded<std::optional<OpenFailure>>>();

}  // namespace tuner
