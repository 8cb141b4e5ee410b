/*
 * Simulates one change step by step and reduces it to a few figures, which `stable` and
 * `acceptable` then judge. IAE, overshoot, dip, settling and final error all come from one error,
 * that of the mean temperature over the last control period. A run ends when it settles, passes a
 * limit or reaches its horizon, so the figures of a run cut short cover only the part it went
 * through.
 */
#include "judged_loop.h"

#include <algorithm>
#include <vector>

namespace trials {

// A dead time of 20 s, lags of 100 s in all and a `p2` of 120 give 2300 s and 2400 s, both raised
// to MIN_HORIZON.
double horizon(const sim::Heater& p, const sim::Tuning& t) {
    return std::clamp(std::max(HORIZON_DEAD_TIMES * p.dead_time + HORIZON_LAGS * p.time_constant(),
                               HORIZON_INTEGRALS * t.p2),
                      MIN_HORIZON, MAX_HORIZON);
}

LoopFigures run_change(const sim::Heater& process, const sim::Tuning& tuning, const Change& change,
                       double iae_limit, double overshoot_limit) {
    sim::Plant plant(process, 1, 0.0);
    plant.tuning = tuning;
    if (!change.from_ambient) plant.settle_at(change.from);
    plant.sv = change.to;
    plant.set_load(change.load);
    const double start = change.from_ambient ? sim::Plant::kAmbient : change.from;
    // A load pulls PV down, and the loop must bring it back up.
    const double span =
        change.load != 0.0 ? std::fabs(process.gain * change.load) : std::fabs(change.to - start);
    // The sign makes overshoot positive either way: on a step from 150 down to 100, PV at 98 has
    // an error of 2 and a `peak` of 2, which is 4 percent.
    const double direction = change.load != 0.0  ? (change.load > 0.0 ? 1.0 : -1.0)
                             : change.to < start ? -1.0
                                                 : 1.0;
    const double h = sim::Plant::kStep;
    // A `ctl` of 0 leaves one slot, so the mean is then the present temperature.
    const auto period_steps = static_cast<std::size_t>(std::max(1, tuning.ctl * 10));
    const auto steps = static_cast<long long>(horizon(process, tuning) / h);
    // Lags of 100 s and a dead time of 20 s ask for 360 s within the band.
    const auto hold_steps = static_cast<long long>(
        std::max(SETTLED_MIN_HOLD, SETTLED_HOLD_TIMES * (process.time_constant() + process.dead_time)) / h);
    const double peak_bound = overshoot_limit / 100.0 * span;
    // Filled with the starting temperature, so that the mean is right from the first step.
    std::vector<double> period(period_steps, start);
    std::size_t slot = 0;
    double sum = start * static_cast<double>(period_steps);
    double iae = 0.0, peak = 0.0, dip = 0.0, tail = 0.0;
    long long inside = 0, tail_steps = 0;
    LoopFigures f;
    for (long long k = 0; k < steps && iae <= iae_limit && peak <= peak_bound; ++k) {
        plant.step();
        f.limited = f.limited || plant.mv() <= 0.0 || plant.mv() >= 100.0;
        // The oldest value must leave the sum before its slot is overwritten.
        sum += plant.true_pv() - period[slot];
        period[slot] = plant.true_pv();
        slot = slot + 1 == period_steps ? 0 : slot + 1;
        const double error = change.to - sum / static_cast<double>(period_steps);
        iae += std::fabs(error) * h;
        peak = std::max(peak, -direction * error);
        dip = std::max(dip, direction * error);
        // One step outside the band starts the count again, so only an unbroken stay settles the
        // run.
        inside = std::fabs(error) <= SETTLED_BAND * span ? inside + 1 : 0;
        if (k >= steps - steps / 10) {
            tail += std::fabs(error);
            ++tail_steps;
        }
        if (inside >= hold_steps) {
            f.settled = true;
            break;
        }
    }
    f.iae = iae;
    f.overshoot = span > 0.0 ? peak / span * 100.0 : 0.0;
    if (change.load != 0.0) f.dip = dip;
    // A run cut short before its last tenth has no tail; its final error is infinite, so `stable`
    // turns it down.
    if (f.settled)
        f.final_error = SETTLED_BAND * 100.0;  // at most
    else
        f.final_error = tail_steps > 0 ? tail / static_cast<double>(tail_steps) / span * 100.0 : INFINITY;
    return f;
}

bool stable(const LoopFigures& f) { return f.settled || f.final_error <= MAX_FINAL_ERROR; }

bool acceptable(const LoopFigures& f) { return stable(f) && f.overshoot <= MAX_OVERSHOOT; }

}  // namespace trials
