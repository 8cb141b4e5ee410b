#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/loop_events.h"
#include "model/process_model.h"

namespace tuner {

// Settings worth putting to the gate, each with what it is, for the operator. Three
// families, each most wanted first:
//   designed  the robust PI of robust_pid over the set (or a PID where the derivative cuts
//             that PI's cost by MIN_DERIVATIVE_GAIN and the noise lets it), then the same
//             with its band wider by each of CAUTIOUS_BANDS;
//   slow      SIMC with a closed loop SLOW_TAU_C apparent dead times slow, and the slowest
//             PI the registers hold (SLOWEST_REGISTER for band and integral time), the last
//             resorts;
//   mended    where settings run now, the same with their band wider by each of
//             CAUTIOUS_BANDS (settings that fail only a little are often best mended where
//             they stand).
// Slow and mended settings are proposed where the design's check (DesignCheck) passes them
// with DESIGN_OVERSHOOT, the margin the designed ones keep.
// The control period of every proposal is SIMC's (the current one, at most a third of the
// apparent dead time). The controller differentiates the measurement every
// CONTROLLER_STEP seconds, so measurement noise of `noise` degC rms makes a derivative
// time rt move the output by about Kc rt sqrt(2) noise / CONTROLLER_STEP percent rms, and
// the ripple of a time-proportioned output by up to Kc rt gain 100 / lag; derivative
// times whose jitter exceeds MAX_DERIVATIVE_JITTER percent are not tried.
inline constexpr double MAX_DERIVATIVE_JITTER = 2.0;
inline constexpr double MIN_DERIVATIVE_GAIN = 0.15;
inline constexpr double CAUTIOUS_BANDS[] = {1.1, 1.2, 1.35, 1.5, 1.75, 2.2, 3.0};
inline constexpr double SLOW_TAU_C[] = {4.0, 8.0};
inline constexpr int SLOWEST_REGISTER = 9999;
enum class Family { designed, slow, mended };
struct Proposal {
    PidParams pid;
    Family family;
    std::string name;  // what these settings are, a phrase
    double cost;       // on the nominal model (DesignCheck::cost)
};
std::vector<Proposal> propose(const std::vector<ProcessModel>& set, const OperatingPoint& at,
                              const std::optional<PidParams>& current, std::optional<int> current_ctl,
                              double noise);

}  // namespace tuner
