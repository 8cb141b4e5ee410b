#pragma once

#include <optional>
#include <string>

#include "best_pi.h"
#include "set_coverage.h"
#include "trial_plant.h"
#include "true_loop_margins.h"

namespace trials {

// How settings do on the true process: the judged step, heat-up and load (see
// trial_plant.h) and the loop's margins.
struct Judged {
    LoopFigures step, heat_up, load;
    TrueMargins margins;
};

// One plant through the tuning service: its window posted as the tool posts it, and the
// answer judged on the true process against the start, the controller's own relay
// auto-tune and the best PI that meets the family's demand.
// The demand: for first-order plants the robust one of the service's gate (see
// meets_robust_demand), which a first-order model can meet; for chains the true plant's
// own (see meets_plant_demand). A start keeps it or not; the best PI meets it.
struct TrialResult {
    TrialPlant plant;
    std::string refusal;  // the service's text; empty when it answered
    std::string reason;   // the service's word for why it refused, or UNREADABLE_ANSWER
    sim::Tuning answer;   // the start's settings where it refused
    std::string model;    // the answer's `model` member, as JSON text
    double answer_ms = 0.0;
    double trial_seconds = 0.0;  // the whole trial's: window, answer, judging and comparators
    Judged start, judged;        // the start's figures and the answer's
    bool start_keeps_demand = false;
    // The answer's models (see answer_model_set) against the truth; none read is not covered.
    std::size_t set_size = 0;
    bool set_given = false;  // the answer had a `model.set`
    Coverage coverage;
    bool compared = false;  // the comparators below were sought
    // The better of the relay's two rules (Ziegler-Nichols, Tyreus-Luyben) that an
    // operator accepts on the judged step, at the answer's control period; none when the
    // relay oscillation never settles or neither rule is accepted.
    std::optional<BestPi> relay;
    std::optional<BestPi> best;       // the least step IAE within the demand
    std::optional<BestPi> load_best;  // the least load IAE within the demand
};
// An answer without settings counts as refused, for this reason.
inline constexpr const char* UNREADABLE_ANSWER = "unreadable_answer";
// Without `comparators`, only the answer and the start are judged (no relay, no best PI).
TrialResult run_trial(const TrialPlant& plant, bool comparators = true);

// What the answer did on the true process; false for a refusal, where the start runs on.
bool answered(const TrialResult& r);
bool new_settings(const TrialResult& r);  // the answer is not the start
// A judged run never settles, or the loop's margins say unstable.
bool unstable(const TrialResult& r);
// More than MAX_OVERSHOOT on the step or the heat-up, kept settings included.
bool overshoots(const TrialResult& r);
// New settings with a peak sensitivity above MAX_PEAK_SENSITIVITY (or unstable).
bool too_sensitive(const TrialResult& r);
// The answer's IAE more than WORSE_TOLERANCE above the start's on one judged change,
// where the start keeps the family's demand (a start that does not may be replaced by
// safer, slower settings).
inline constexpr double WORSE_TOLERANCE = 0.02;
enum class JudgedChange { step, heat_up, load };
const char* judged_change_name(JudgedChange change);
const LoopFigures& figures_of(const Judged& judged, JudgedChange change);
bool worse_than_start(const TrialResult& r, JudgedChange change);
bool worse_than_start(const TrialResult& r);  // on any
// The answer's IAE over the comparator's: on the step over the relay's and the best PI's,
// on the load over the load's best PI. None where there is nothing to compare with.
std::optional<double> relay_ratio(const TrialResult& r);
std::optional<double> best_ratio(const TrialResult& r);
std::optional<double> load_ratio(const TrialResult& r);

// One paragraph on the plant and its figures, for a report or a failing test.
std::string report(const TrialResult& r);

}  // namespace trials
