#pragma once

#include <string>

#include "support/sim_process.h"

// The simulator every Modbus benchmark talks to, started on first use.
tuner_test::SimProcess& simulator();

// The SV read request, slave 1, as raw bytes with its CRC.
std::string sv_request();
