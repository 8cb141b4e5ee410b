/*
 * Searches PI settings for the least IAE on `judged`, with the caller's `demand` deciding which
 * settings pass. Runs use the process with its full lags; its half-rule model only helps to set
 * the search ranges. `demand` carries its own process and step, so it must be made for the same
 * process, while `judged` may be another change, such as a load. Its remembered verdicts serve the
 * whole search, and `best` both collects the result and limits later runs.
 */
#include "best_pi.h"

#include <algorithm>
#include <cmath>

#include "golden_search.h"
#include "half_rule.h"

namespace trials {

BestPi best_pi(const sim::Heater& p, const Change& judged, int ctl, Demand& demand) {
    const sim::Heater fopdt = half_rule(p);
    const double lag = fopdt.lags.front(), dead_time = fopdt.dead_time;
    const auto tuning = [&](double loop_gain, double integral_time) {
        sim::Tuning t;
        t.p1 = static_cast<int>(std::clamp(std::round(1000.0 * p.gain / loop_gain), 1.0, 9999.0));
        t.p2 = static_cast<int>(std::clamp(std::round(integral_time), 1.0, 9999.0));
        t.rt = 0;
        t.ctl = ctl;
        return t;
    };
    BestPi best{{}, {INFINITY, 0, 0, 0, false, false}};
    // Lags of 100 s and 40 s with a dead time of 10 s become 120 s and 30 s, so the top is 15,
    // where the plain sum of the lags would give 45.
    const double gain_lo = 0.02, gain_hi = 3.0 * (lag / dead_time + 1.0);
    const auto at_integral = [&](double log_ti) {
        const double ti = std::exp(log_ti);
        // Down from the top in halves to the first gain that passes, then bisection.
        double failing = gain_hi, passing = gain_hi;
        while (!demand(tuning(passing, ti))) {
            failing = passing;
            passing /= 2.0;
            if (passing < gain_lo) return double{INFINITY};
        }
        while (failing / passing > 1.02) {
            const double middle = std::sqrt(passing * failing);
            (demand(tuning(middle, ti)) ? passing : failing) = middle;
        }
        const auto iae_at = [&](double log_gain) {
            const sim::Tuning t = tuning(std::exp(log_gain), ti);
            const LoopFigures f = run_change(p, t, judged, best.figures.iae);
            // A run cut short has an IAE already past the best one, so it fails the first
            // comparison and `demand` is not asked.
            if (f.iae < best.figures.iae && demand(t)) best = {t, f};
            return f.iae;
        };
        const double top = std::log(passing);
        return std::min(iae_at(top), golden_minimum(top - std::log(16.0), top, 6, iae_at));
    };
    constexpr int POINTS = 8;
    // For the same process the range is 9 s to 300 s; the upper end is unaffected by the half
    // rule, which keeps the sum of lags and dead time.
    const double lo = std::log(std::max(2.0, 0.3 * dead_time)),
                 hi = std::log(2.0 * (p.time_constant() + p.dead_time));
    double iae[POINTS];
    for (int i = 0; i < POINTS; ++i) iae[i] = at_integral(lo + (hi - lo) * i / (POINTS - 1));
    const auto k = static_cast<int>(std::min_element(iae, iae + POINTS) - iae);
    const double spacing = (hi - lo) / (POINTS - 1);
    golden_minimum(lo + spacing * std::max(0, k - 1), lo + spacing * std::min(POINTS - 1, k + 1), 5,
                   at_integral);
    return best;
}

}  // namespace trials
