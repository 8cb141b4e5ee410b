#pragma once

#include <limits>
#include <vector>

#include "model/loop_events.h"
#include "model/process_model.h"

namespace tuner {

// What settings are designed for on a set of models (the nominal first): a cost on the
// nominal model, and a check that they hold on every model. The cost is the IAE of the
// set-value step per degree of it, of the heat-up per degree (a long integral time slows
// its end, whose integral starts from zero) and of the load per degree the load would
// move an uncontrolled process: each what an operator waits through, added. The check
// asks that the step (and a small one where the step met the output's limits) and the
// heat-up overshoot by at most a share `limit` on every model. Both run the output as
// continuous, with each model's dead time lengthened by PWM_DESIGN_LAG of the control
// period: a time-proportioned output's ripple helps or hurts by where the dead time falls
// in the period (a quarter of it is as likely too much as too little, measured on random
// loops), and the gate simulates the ripple itself. The models are checked riskiest
// first (the most gain per lag and apparent dead time), so that a setting that fails is
// told early.
inline constexpr double PWM_DESIGN_LAG = 0.25;
// The nominal model, and the one of the most gain over the longest lag, are always among
// those checked.
// `passes_exactly` asks the same of every model of the set run exactly as the controller
// runs them, its control period's on/off output included, each change allowed
// allowed_overshoot: what a design is verified on once found.
class DesignCheck {
  public:
    DesignCheck(const std::vector<ProcessModel>& set, const OperatingPoint& at, int ctl);
    bool passes(const PidParams& pid, double limit) const;
    // On the `riskiest` models of the set alone, where given.
    bool passes_exactly(const PidParams& pid, double limit,
                        std::size_t riskiest = std::numeric_limits<std::size_t>::max()) const;
    double cost(const PidParams& pid) const;
    const ProcessModel& nominal() const { return nominal_; }
    const std::vector<ProcessModel>& models() const { return models_; }

  private:
    OperatingPoint at_;
    ProcessModel nominal_;
    ProcessModel set_nominal_;
    std::vector<ProcessModel> models_;
    std::vector<ProcessModel> set_;
};

// The band and integral time with the least cost among those that pass the check with
// DESIGN_OVERSHOOT (a margin below the 5 % an operator accepts, for what no model tells):
// for each of a range of integral times (0.3 apparent dead times to twice the slowest
// model's whole lag and dead time, and on to the register's longest where no band passes
// there) the tightest band that passes is found by widening and bisection; the best
// integral time is then refined by golden section. The design found is verified exactly
// (passes_exactly) on the riskiest models, and where that fails it is slowed, its band and
// integral time widened together by up to VERIFIED_SLOWING times, to the fastest that
// passes (by bisection, to a factor of VERIFIED_TOLERANCE). The control period and
// derivative time of `start` are kept; `start` itself is the answer where nothing passes
// (`robust` false).
inline constexpr std::size_t VERIFIED_MODELS = 3;  // the riskiest a design is verified on
inline constexpr double VERIFIED_SLOWING = 3.0;
inline constexpr double VERIFIED_TOLERANCE = 1.08;
inline constexpr double DESIGN_OVERSHOOT = 0.045;
struct PidDesign {
    PidParams pid;
    double cost;
    bool robust;
};
// `verified` false leaves the verification to `verify`, for a design that may lose to
// another before it.
PidDesign robust_pid(const DesignCheck& check, const PidParams& start, bool verified = true);
PidDesign verify(const DesignCheck& check, const PidDesign& found, const PidParams& start);

}  // namespace tuner
