/*
 * Rests the model at the operating point, then starts the set-value steps, the heat-up and the
 * load from that one adjusted model; an optional run whose condition fails stays empty.
 */
#include "loop_events.h"

#include <algorithm>
#include <cmath>

namespace tuner {

// For a share of 0.05, a span of 1 degC allows 0.1 and a span of 10 degC allows 0.05.
double allowed_overshoot(double span, double share) { return std::max(share, SHOWN_PV / span); }

RestingModel at_rest(const ProcessModel& model, const OperatingPoint& at) {
    RestingModel r{model, (at.set_point - model.base) / model.gain};
    // Negated so that a NaN output falls back too. Set point 200, base 20 and gain 1.5 need 120 %,
    // so a `rest_output` of 40 moves the base to 140.
    if (!(r.rest_output > 0.0 && r.rest_output < 100.0)) {
        r.rest_output = at.rest_output;
        r.model.base = at.set_point - model.gain * r.rest_output;
    }
    return r;
}

LoopEvents run_events(const ProcessModel& model, const PidParams& pid, const OperatingPoint& at,
                      double overshoot_limit, Accuracy accuracy) {
    const RestingModel r = at_rest(model, at);
    const ProcessModel& m = r.model;
    const auto reachable = [&](double level) {
        const double output = (level - m.base) / m.gain;
        return output > 0.0 && output < 100.0;
    };
    const LoopStart settled{at.set_point, r.rest_output, false};
    LoopEvents out;
    out.step = run_loop(m, pid, settled, at.set_point + at.step, overshoot_limit, accuracy);
    if (out.step.limited && at.step > SMALL_STEP && reachable(at.set_point + SMALL_STEP))
        out.small_step = run_loop(m, pid, settled, at.set_point + SMALL_STEP, overshoot_limit, accuracy);
    if (at.set_point >= m.base + SMALL_STEP && reachable(at.set_point)) {
        out.heat_up = run_loop(m, pid, {m.base, 0.0, true}, at.set_point, overshoot_limit, accuracy);
        out.heat_up_span = at.set_point - m.base;
    }
    // Strict, so a loop resting at 90 % gets no load run.
    if (r.rest_output + LOAD_SHARE < 100.0)
        out.load = run_load(m, pid, at.set_point, r.rest_output, LOAD_SHARE, INFINITY, accuracy);
    return out;
}

}  // namespace tuner
