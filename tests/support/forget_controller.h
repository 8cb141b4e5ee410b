#pragma once

#include <optional>

#include "instrument/identity.h"
#include "instrument/pid_cache.h"

// Back to the state before any controller was connected: no identity, empty
// parameter cache. Tests that read these process-wide values start from here.
inline void forget_controller() {
    tuner::SERIAL_NO.set(std::nullopt);
    tuner::DEVICE_MODEL.set(std::nullopt);
    tuner::SOFT_VERSION.set(std::nullopt);
    tuner::_cached_pid.set({});
}
