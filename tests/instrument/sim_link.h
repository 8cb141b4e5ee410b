#pragma once

#include <string>

#include "base/integer.h"
#include "base/settings.h"
#include "instrument/modbus_link.h"

// Points the connection settings at `port` and closes any open link, as the
// settings command does; the next request opens `port` by itself.
inline void connect_to(const std::string& port, const tuner::Integer& slave = 1) {
    tuner::drop_link();
    tuner::connection_settings.set(tuner::ConnectionSettings{port, 9600, slave});
}

inline tuner::Integer huge_integer() { return *tuner::parse_integer("1180591620717411303424"); }  // 2^70
