#pragma once

#include <optional>
#include <string>
#include <vector>

#include "design/proposals.h"
#include "gate/safety_gate.h"

namespace tuner {

// Never worse: what the answer is, among the settings that run now and the proposals.
// The candidate is the proposal with the least cost that passes the gate on the whole
// set (mended settings only where those that run now fail it). Then:
//   - the settings that run now pass the gate: they stand ("already the best") unless the
//     candidate cuts the cost by at least MIN_IMPROVEMENT and is no worse (within
//     NO_WORSE_TOLERANCE) on every model of the set on each of the step, the heat-up and
//     the load, so that a change never trades one of them for another;
//   - they fail the gate: of the proposals that pass, the cheapest that is no slower than
//     they are on the nominal model on each of those runs, or else the cheapest; but
//     where they pass on the nominal model and fail only on models the window cannot
//     rule out, and the candidate costs more than USEFUL_SLOWDOWN times what they do, no
//     answer: the window is too weak for one (`too_wide`), not the settings too poor;
//   - they are not known: the candidate, if any passed;
//   - nothing passes: no answer.
inline constexpr double MIN_IMPROVEMENT = 0.1;
inline constexpr double NO_WORSE_TOLERANCE = 0.01;
inline constexpr double USEFUL_SLOWDOWN = 1.25;
enum class Outcome {
    kept,           // the settings that run now pass, and nothing is clearly better
    replaced,       // they pass, and the candidate is clearly better and never worse
    made_safe,      // they fail the gate; the candidate passes
    proposed,       // none were known; the candidate passes
    too_wide,       // no answer: what passes is far slower than settings only the set's doubt fails
    nothing_passes  // no answer
};
struct Choice {
    Outcome outcome = Outcome::nothing_passes;
    std::optional<PidParams> pid;       // the answer
    std::optional<Proposal> candidate;  // the best proposal that passed
    std::optional<GateResult> current_gate;
    GateResult gate;           // of the answer
    double improvement = 0.0;  // the candidate's cut of the cost against what runs now (negative: slower)
    std::string not_better;    // why the candidate is no reason to change, where kept
    // Where nothing passes: whether even the slowest PI the registers hold (the widest band
    // and the longest integral time) fails, the process too strong and too late for any
    // band the controller has.
    bool beyond_the_band = false;
};
Choice choose(const std::vector<ProcessModel>& set, const OperatingPoint& at,
              const std::optional<PidParams>& current, const std::vector<Proposal>& proposals);

}  // namespace tuner
