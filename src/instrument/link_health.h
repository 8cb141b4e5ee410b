#pragma once

#include "instrument/line_stats.h"

namespace tuner {

// Whether an open link should be opened afresh before its next request. Some
// USB-serial drivers keep reporting success with the adapter gone, so the port never
// looks hung up: every request then times out, and the stale handle keeps the port
// busy after the adapter is plugged in again. A port fault, or REOPEN_AFTER_TIMEOUTS
// time-outs in a row, make the link suspect; any reply (good, exception or a bad
// frame: something came back) clears the time-outs. Touched only under serial_lock.
class LinkHealth {
  public:
    static constexpr int REOPEN_AFTER_TIMEOUTS = 3;

    void note(LineOutcome outcome);
    bool reopen_due() const { return port_fault_ || timeouts_in_a_row_ >= REOPEN_AFTER_TIMEOUTS; }
    // A new link: nothing against it yet.
    void reset() { *this = LinkHealth(); }

  private:
    int timeouts_in_a_row_ = 0;
    bool port_fault_ = false;
};

}  // namespace tuner
