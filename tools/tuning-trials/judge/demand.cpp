/*
 * Judges settings on the true process at two strengths, by loop margins first and then by
 * simulated runs, stopping at the first failure so that poor settings cost little. `Demand` binds
 * one of the two tests to a process and a step and keeps its verdicts, so that a search pays once
 * for each distinct set of registers.
 */
#include "demand.h"

#include <algorithm>
#include <utility>

#include "true_loop_margins.h"

namespace trials {
namespace {

Change heat_up_to(const Change& step) { return {sim::Plant::kAmbient, step.from, true}; }

// `stable` is asked first because `true_margins` works out no peak sensitivity for an unstable
// loop.
bool within(const TrueMargins& m, double peak_sensitivity) {
    return m.stable && m.peak_sensitivity <= peak_sensitivity;
}

sim::Heater off_by(const sim::Heater& p, double gain_factor, double dead_factor) {
    return {p.gain * gain_factor, p.lags, p.dead_time * dead_factor};
}

}  // namespace

bool meets_plant_demand(const sim::Heater& p, const sim::Tuning& t, const Change& step) {
    return within(true_margins(p, t), MAX_PEAK_SENSITIVITY) &&
           acceptable(run_change(p, t, step, INFINITY, MAX_OVERSHOOT)) &&
           acceptable(run_change(p, t, heat_up_to(step), INFINITY, MAX_OVERSHOOT));
}

bool meets_robust_demand(const sim::Heater& p, const sim::Tuning& t, const Change& step) {
    const Change small{step.from, step.from + (step.to < step.from ? -1.0 : 1.0) * SMALL_STEP};
    // No overshoot below the resolution PV is shown with counts on the small step.
    const double small_limit = std::max(MAX_OVERSHOOT, PV_RESOLUTION / SMALL_STEP * 100.0);
    const auto acceptable_on = [&](const sim::Heater& q, const sim::Tuning& u) {
        const LoopFigures on_step = run_change(q, u, step, INFINITY, MAX_OVERSHOOT);
        if (!acceptable(on_step)) return false;
        if (on_step.limited) {
            // PV_RESOLUTION is 10 percent of SMALL_STEP, so `small_limit` is 10 and not the 5 of
            // MAX_OVERSHOOT. That is why the small step is compared here and not through
            // `acceptable`, which would hold it to 5.
            const LoopFigures little = run_change(q, u, small, INFINITY, small_limit);
            if (!stable(little) || little.overshoot > small_limit) return false;
        }
        return acceptable(run_change(q, u, heat_up_to(step), INFINITY, MAX_OVERSHOOT));
    };
    if (!within(true_margins(p, t), MAX_PEAK_SENSITIVITY)) return false;
    // The pair of 1.0 and 1.0 is left out, having just been held to the tighter limit of 2; the
    // other eight may go up to 4.
    for (const double g : {1.0 - ROBUST_FACTOR, 1.0, 1.0 + ROBUST_FACTOR})
        for (const double d : {1.0 - ROBUST_FACTOR, 1.0, 1.0 + ROBUST_FACTOR})
            if ((g != 1.0 || d != 1.0) && !within(true_margins(off_by(p, g, d), t), OFF_MAX_PEAK_SENSITIVITY))
                return false;
    // A `ctl` of 0 gives the continuous output, without the ripple of a control period.
    sim::Tuning continuous = t;
    continuous.ctl = 0;
    const double up = 1.0 + ROBUST_FACTOR, down = 1.0 - ROBUST_FACTOR;
    const std::pair<double, double> off[] = {{up, 1.0}, {1.0, up}, {down, 1.0}, {1.0, down}};
    for (const auto& [gain_factor, dead_factor] : off)  // the likelier to overshoot first
        for (const sim::Tuning& u : {continuous, t})
            if (!acceptable_on(off_by(p, gain_factor, dead_factor), u)) return false;
    return acceptable_on(p, t);
}

// The four registers are enough as a key because process and step are fixed when the object is
// made. Failures are remembered as well as passes.
bool Demand::operator()(const sim::Tuning& t) {
    const auto key = std::make_tuple(t.p1, t.p2, t.rt, t.ctl);
    const auto it = known_.find(key);
    if (it != known_.end()) return it->second;
    return known_[key] = test_(process_, t, step_);
}

}  // namespace trials
