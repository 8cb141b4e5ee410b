#pragma once

#include <optional>
#include <string>

#include "best_pi.h"
#include "trial_plant.h"

namespace trials {

// One plant through the tuning service: its window posted as the tool posts it, and
// the answer judged on the true process against the start, the controller's own relay
// auto-tune and the best PI that meets the same robustness demand.
struct TrialResult {
    TrialPlant plant;
    std::string refusal;  // the service's error text; empty when it answered
    sim::Tuning answer;   // the start's settings where it refused
    std::string model;    // the answer's `model` member, as JSON text
    double answer_ms = 0.0;
    LoopFigures start_step, answer_step, start_heat_up, answer_heat_up;
    bool start_meets_demand = false;  // see meets_demand
    // The better of the relay's two rules (Ziegler-Nichols, Tyreus-Luyben) that an
    // operator accepts on the judged step, at the answer's control period; none when
    // the relay oscillation never settles or neither rule is accepted.
    std::optional<BestPi> relay;
    std::optional<BestPi> best;  // with `with_best` only
};
TrialResult run_trial(const TrialPlant& plant, bool with_best = true);

// What the answer did on the true process.
bool unstable(const TrialResult& r);
bool overshoots(const TrialResult& r);
// Its IAE more than WORSE_TOLERANCE above the start's on the step or the heat-up, where
// the start itself meets the demand the answer is held to (a start that does not may
// be replaced by safer, slower settings).
inline constexpr double WORSE_TOLERANCE = 0.02;
bool worse_than_start(const TrialResult& r);
// Its IAE on the judged step over the relay's and over the best PI's; none where there
// is nothing to compare with.
std::optional<double> relay_ratio(const TrialResult& r);
std::optional<double> best_ratio(const TrialResult& r);

// One paragraph on the plant and its figures, for a report or a failing test.
std::string report(const TrialResult& r);

}  // namespace trials
