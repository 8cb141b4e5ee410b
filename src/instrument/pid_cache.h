#pragma once

#include <optional>

#include "base/guarded.h"

namespace tuner {

// The controller's last read P1, P2, rt (raw register values) and CTL; an entry is
// absent until first read and is only ever overwritten, never removed.
struct PidSet {
    std::optional<int> p1, p2, rt, ctl;
    bool empty() const { return !p1 && !p2 && !rt && !ctl; }
};

// Written by the cache refresh, read (as a copy) by poll jobs and the tuning request.
inline Guarded<PidSet>& _cached_pid = never_destroyed<Guarded<PidSet>>();

}  // namespace tuner
