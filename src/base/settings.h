#pragma once

#include <array>
#include <chrono>
#include <string>

#include "base/guarded.h"
#include "base/integer.h"

namespace tuner {

// The connection settings the operator entered in the connection dialog. Jobs read
// them as one snapshot, so they see either the old three values or the new three.
struct ConnectionSettings {
    std::string SERIAL_PORT;  // as typed, surrounding white space removed
    int BAUDRATE = 9600;      // always one of BAUD_RATES
    Integer SLAVE_ID = 1;     // any integer the operator typed; requests refuse what they cannot encode
};

inline constexpr std::array<int, 5> BAUD_RATES{1200, 2400, 4800, 9600, 19200};
// Response time-out of every Modbus request.
inline constexpr std::chrono::seconds TIMEOUT{3};

// Written only by the window thread (start-up and the settings command), read by jobs.
inline Guarded<ConnectionSettings>& connection_settings = never_destroyed<Guarded<ConnectionSettings>>();

}  // namespace tuner
