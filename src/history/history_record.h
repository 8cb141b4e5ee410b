#pragma once

#include <optional>

#include "base/map.h"
#include "history/record_time.h"
#include "instrument/pid_cache.h"

namespace tuner {

// A HistoryRecord for one poll cycle, with its members in the order PV, SV, MV,
// serial, time, PID:
// - PV and SV (degrees) rounded to one decimal, half to even on the exact double;
//   present only when given;
// - MV (percent) as the text of the whole percent followed by "%" (99.6 -> "100%");
// - serial: SERIAL_NO, read once, or "" when there is none;
// - time: `now` in the record time form;
// - PID: P1, P2, RT, CTL from `pid`'s p1, p2, rt, ctl, null where absent; present
//   only when `pid` is given.
// Note the argument order SV, PV, MV.
Map build_content(std::optional<double> sv, std::optional<double> pv, std::optional<double> mv,
                  const std::optional<PidSet>& pid, const LocalDateTime& now);

// The same, stamped with the current local time.
Map build_content(std::optional<double> sv, std::optional<double> pv, std::optional<double> mv,
                  const std::optional<PidSet>& pid);

}  // namespace tuner
