/*
 * Judges PI settings by loop margins on a first-order model and by simulated changes, and searches
 * for the settings with the least IAE. The search is nested: an outer one over the logarithm of
 * the integral time and, for each value, an inner one over the loop gain, with every candidate
 * rounded to whole registers before it is tried. `best` is shared by both levels: it holds the
 * result and also gives later runs their IAE limit, so the values the searches return only steer
 * them.
 */
#include "best_pi.h"

#include <algorithm>
#include <cmath>

#include "golden_section.h"
#include "loop_frequency.h"
#include "safety_gate.h"

namespace trials {
namespace {

sim::Heater off_by(const sim::Heater& p, double gain_factor, double dead_factor) {
    return {p.gain * gain_factor, p.lags, p.dead_time * dead_factor};
}

}  // namespace

bool meets_demand(const sim::Heater& p, const sim::Tuning& t, const Change& change) {
    const Change heat_up{sim::Plant::kAmbient, change.from, true};
    // The small step goes the same way as the change: for a change from 150 down to 100 it starts
    // at 150 and ends GATE_SMALL_STEP lower.
    const Change small{change.from,
                       change.from + (change.to < change.from ? -1.0 : 1.0) * tuner::GATE_SMALL_STEP, false};
    // Acceptable on the step, on a small one where the step met the limits, and on
    // the heat-up.
    const auto acceptable_on = [&](const sim::Heater& q, const sim::Tuning& u) {
        const LoopFigures step = run_change(q, u, change, INFINITY, MAX_OVERSHOOT);
        if (!acceptable(step)) return false;
        // While the output sits at a limit the loop is not free to act on its settings, so a
        // limited step can hide how they behave; the small step shows it.
        if (step.limited) {
            // As the gate: no overshoot below the resolution PV is shown with.
            const double floor = tuner::GATE_PV_RESOLUTION / tuner::GATE_SMALL_STEP * 100.0;
            const LoopFigures little = run_change(q, u, small, INFINITY, std::max(MAX_OVERSHOOT, floor));
            if (!stable(little) || little.overshoot > std::max(MAX_OVERSHOOT, floor)) return false;
        }
        return acceptable(run_change(q, u, heat_up, INFINITY, MAX_OVERSHOOT));
    };
    // The margins see one lag, `time_constant()`, in place of the chain in `p.lags`; the simulated
    // runs below use the full chain.
    const auto stable_enough = [&](const sim::Tuning& t) {
        const tuner::PidParams pid{t.p1, t.p2, t.rt, t.ctl};
        const tuner::Fopdt model{p.gain, p.time_constant(), p.dead_time};
        const tuner::LoopMargins nominal = tuner::loop_margins(model, pid);
        if (!nominal.stable || !(nominal.peak_sensitivity <= tuner::GATE_MAX_PEAK_SENSITIVITY)) return false;
        // Nine pairs, from 0.7 and 0.7 to 1.3 and 1.3 times the gain and dead time; the lag stays
        // as it is.
        for (const double g : {1.0 - ROBUST_FACTOR, 1.0, 1.0 + ROBUST_FACTOR})
            for (const double d : {1.0 - ROBUST_FACTOR, 1.0, 1.0 + ROBUST_FACTOR}) {
                const tuner::LoopMargins off =
                    tuner::loop_margins({p.gain * g, p.time_constant(), p.dead_time * d}, pid);
                if (!off.stable || !(off.peak_sensitivity <= tuner::GATE_OFF_MAX_PEAK_SENSITIVITY))
                    return false;
            }
        return true;
    };
    // Margins go first, so that settings failing them cost no simulated run.
    if (!stable_enough(t)) return false;
    sim::Tuning continuous = t;
    continuous.ctl = 0;
    const double up = 1.0 + ROBUST_FACTOR, down = 1.0 - ROBUST_FACTOR;
    // One factor is off at a time here, unlike in the margins. With two kinds of output for each
    // of the four, and the process itself at the end, settings that pass go through nine rounds of
    // up to three runs.
    const std::pair<double, double> off[] = {{up, 1.0}, {1.0, up}, {down, 1.0}, {1.0, down}};
    for (const auto& [gain_factor, dead_factor] : off)  // the likelier to overshoot first
        for (const sim::Tuning& u : {continuous, t})
            if (!acceptable_on(off_by(p, gain_factor, dead_factor), u)) return false;
    return acceptable_on(p, t);
}

BestPi best_pi(const sim::Heater& p, const Change& change, int ctl, bool robust) {
    const auto tuning = [&](double loop_gain, double integral_time) {
        sim::Tuning t;
        // A higher loop gain means a smaller `p1`: a process gain of 2 and a loop gain of 4 give
        // 500. Rounding lets neighbouring gains end up as the same settings.
        t.p1 = static_cast<int>(std::clamp(std::round(1000.0 * p.gain / loop_gain), 1.0, 9999.0));
        t.p2 = static_cast<int>(std::clamp(std::round(integral_time), 1.0, 9999.0));
        t.rt = 0;
        t.ctl = ctl;
        return t;
    };
    const auto passes = [&](const sim::Tuning& t) {
        return robust ? meets_demand(p, t, change)
                      : acceptable(run_change(p, t, change, INFINITY, MAX_OVERSHOOT));
    };
    // The infinite IAE stays if no settings pass, which is how a caller can tell.
    BestPi best{{}, {INFINITY, 0, 0, false}};
    // The top of the gain range grows with the ratio of lag to dead time: 100 s and 20 s give 18.
    // The dead time divides here, so it must be above zero.
    const double gain_lo = 0.02, gain_hi = 3.0 * (p.time_constant() / p.dead_time + 1.0);
    const auto at_integral = [&](double log_ti) {
        const double ti = std::exp(log_ti);
        // Down from the top in halves to the first gain that passes, then bisection.
        double failing = gain_hi, passing = gain_hi;
        // `failing` stays one halving above `passing`. If the top itself passes, the two are equal
        // and the bisection is skipped. An integral time with no passing gain returns infinity and
        // so loses to any that has one.
        while (!passes(tuning(passing, ti))) {
            failing = passing;
            passing /= 2.0;
            if (passing < gain_lo) return double{INFINITY};
        }
        // The middle is geometric, as the gains are compared by ratio; from a ratio of 2, six
        // rounds bring it under 1.02.
        while (failing / passing > 1.02) {
            const double middle = std::sqrt(passing * failing);
            (passes(tuning(middle, ti)) ? passing : failing) = middle;
        }
        const auto iae_at = [&](double log_gain) {
            const sim::Tuning t = tuning(std::exp(log_gain), ti);
            const LoopFigures f = run_change(p, t, change, best.figures.iae);
            // The IAE is compared first, so the costly demand is only asked about settings that
            // would become the new best.
            if (f.iae < best.figures.iae && passes(t)) best = {t, f};
            return f.iae;
        };
        const double top = std::log(passing);
        // The highest passing gain is tried by itself as well as through the search, which covers
        // the gains from a sixteenth of it upwards.
        return std::min(iae_at(top), tuner::golden_section_minimum(top - std::log(16.0), top, 6, iae_at));
    };
    constexpr int POINTS = 8;
    // Evenly spaced in the logarithm: a lag of 100 s and a dead time of 20 s give 6 s to 240 s,
    // each point about 1.7 times the one before.
    const double lo = std::log(std::max(2.0, 0.3 * p.dead_time)),
                 hi = std::log(2.0 * (p.time_constant() + p.dead_time));
    double iae[POINTS];
    for (int i = 0; i < POINTS; ++i) iae[i] = at_integral(lo + (hi - lo) * i / (POINTS - 1));
    const auto k = static_cast<int>(std::min_element(iae, iae + POINTS) - iae);
    const double spacing = (hi - lo) / (POINTS - 1);
    // The neighbours of the best point bracket the refinement, held to the ends of the range. Its
    // return value is not needed, as `at_integral` updates `best` itself.
    tuner::golden_section_minimum(lo + spacing * std::max(0, k - 1),
                                  lo + spacing * std::min(POINTS - 1, k + 1), 5, at_integral);
    return best;
}

}  // namespace trials
