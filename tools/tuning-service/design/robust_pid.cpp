#include "robust_pid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "model/golden_section.h"
#include "model/loop_simulation.h"

namespace tuner {
namespace {

constexpr int MAX_BAND = 9999, MAX_INTEGRAL = 9999;
// Integral times tried: INTEGRAL_POINTS over the range, then INTEGRAL_REFINEMENTS steps of
// golden section between the best one's neighbours. Loop gains (controller gain times
// process gain) from LOOP_GAIN_PER_LAG times (lag / apparent dead time + 1) down to
// LOOP_GAIN_LO, widened until one passes, then bisected to a factor of GAIN_TOLERANCE.
constexpr int INTEGRAL_POINTS = 8;
constexpr int INTEGRAL_REFINEMENTS = 6;
constexpr double LOOP_GAIN_LO = 0.05;
constexpr double LOOP_GAIN_PER_LAG = 3.0;
constexpr double GAIN_TOLERANCE = 1.02;
constexpr Accuracy SCREENING = Accuracy::screening;
// The riskiest models a design is checked on; the gate checks them all.
constexpr std::size_t DESIGN_MODELS = 6;

int register_value(double v, int most) {
    return static_cast<int>(std::clamp(std::round(v), 1.0, double(most)));
}

double longest_lag(const ProcessModel& m) { return *std::max_element(m.lags.begin(), m.lags.end()); }

// How hard a model is to hold: its gain per lag, over the dead time it sees.
double risk(const ProcessModel& m) { return m.gain * (apparent_dead_time(m) + 1.0) / longest_lag(m); }

bool contains(const std::vector<ProcessModel>& models, const ProcessModel& m) {
    return std::any_of(models.begin(), models.end(), [&](const ProcessModel& o) {
        return o.gain == m.gain && o.lags == m.lags && o.dead_time == m.dead_time && o.base == m.base;
    });
}

// The `count` riskiest of `by_risk` (riskiest first), and where they are not among them
// the window's best explanation (`nominal`, the likeliest of all, however tame) and the
// model of the most gain over the longest lag (where an integral time shorter than its
// lag overshoots the most).
std::vector<ProcessModel> checked_models(const std::vector<ProcessModel>& by_risk, std::size_t count,
                                         const ProcessModel& nominal) {
    std::vector<ProcessModel> out(by_risk.begin(),
                                  by_risk.begin() + static_cast<std::ptrdiff_t>(std::min(count, by_risk.size())));
    if (!contains(out, nominal)) out.push_back(nominal);
    const auto slowest = std::max_element(by_risk.begin(), by_risk.end(), [](const ProcessModel& a, const ProcessModel& b) {
        return a.gain * longest_lag(a) < b.gain * longest_lag(b);
    });
    if (slowest != by_risk.end() && !contains(out, *slowest)) out.push_back(*slowest);
    return out;
}

PidParams continuous(PidParams pid) {
    pid.ctl = 0;
    return pid;
}

}  // namespace

DesignCheck::DesignCheck(const std::vector<ProcessModel>& set, const OperatingPoint& at, int ctl)
    : at_(at), set_nominal_(set.front()), set_(set) {
    // The riskiest first, so that a setting that fails the exact runs is told early.
    std::stable_sort(set_.begin(), set_.end(),
                     [](const ProcessModel& a, const ProcessModel& b) { return risk(a) > risk(b); });
    const double lag = std::max(ctl, 0) * PWM_DESIGN_LAG;
    for (ProcessModel m : set) {
        m.dead_time += lag;
        models_.push_back(m);
    }
    nominal_ = models_.front();
    std::sort(models_.begin(), models_.end(),
              [](const ProcessModel& a, const ProcessModel& b) { return risk(a) > risk(b); });
    models_ = checked_models(models_, DESIGN_MODELS, nominal_);
}

bool DesignCheck::passes(const PidParams& pid, double limit) const {
    const PidParams run = continuous(pid);
    for (const ProcessModel& m : models_) {
        const RestingModel r = at_rest(m, at_);
        const LoopStart settled{at_.set_point, r.rest_output, false};
        const LoopRun step = run_loop(r.model, run, settled, at_.set_point + at_.step, limit, SCREENING);
        if (step.overshoot > limit) return false;
        // A step that met the output's limits may hide the overshoot of a small one.
        if (step.limited &&
            run_loop(r.model, run, settled, at_.set_point + SMALL_STEP, limit, SCREENING).overshoot > limit)
            return false;
    }
    // The heat-up, from no output and no integral, on the models that can reach the set
    // point.
    for (const ProcessModel& m : models_) {
        const RestingModel r = at_rest(m, at_);
        const double full = r.model.base + 100.0 * r.model.gain;
        if (!(at_.set_point >= r.model.base + SMALL_STEP && at_.set_point < full)) continue;
        if (run_loop(r.model, run, {r.model.base, 0.0, true}, at_.set_point, limit, SCREENING).overshoot >
            limit)
            return false;
    }
    return true;
}

bool DesignCheck::passes_exactly(const PidParams& pid, double limit, std::size_t riskiest) const {
    const double stop = 2.0 * allowed_overshoot(SMALL_STEP, limit);
    const std::vector<ProcessModel> models = checked_models(set_, riskiest, set_nominal_);
    for (const ProcessModel& m : models) {
        const RestingModel r = at_rest(m, at_);
        const LoopStart settled{at_.set_point, r.rest_output, false};
        const LoopRun step = run_loop(r.model, pid, settled, at_.set_point + at_.step, stop);
        if (step.overshoot > allowed_overshoot(at_.step, limit)) return false;
        if (step.limited && at_.step > SMALL_STEP &&
            run_loop(r.model, pid, settled, at_.set_point + SMALL_STEP, stop).overshoot >
                allowed_overshoot(SMALL_STEP, limit))
            return false;
    }
    for (const ProcessModel& m : models) {
        const RestingModel r = at_rest(m, at_);
        const double full = r.model.base + 100.0 * r.model.gain, span = at_.set_point - r.model.base;
        if (!(span >= SMALL_STEP && at_.set_point < full)) continue;
        if (run_loop(r.model, pid, {r.model.base, 0.0, true}, at_.set_point, stop).overshoot >
            allowed_overshoot(span, limit))
            return false;
    }
    return true;
}

double DesignCheck::cost(const PidParams& pid) const {
    const LoopEvents e = run_events(nominal_, continuous(pid), at_, INFINITY, SCREENING);
    double cost = e.step.iae / at_.step;
    if (e.heat_up) cost += e.heat_up->iae / e.heat_up_span;
    if (e.load) cost += e.load->iae / (nominal_.gain * LOAD_SHARE);
    return cost;
}

PidDesign robust_pid(const DesignCheck& check, const PidParams& start, bool verified) {
    const ProcessModel& model = check.nominal();
    const auto passes = [&](const PidParams& pid) { return check.passes(pid, DESIGN_OVERSHOOT); };
    // For one integral time: the tightest band that passes the check, and its cost.
    const double theta = apparent_dead_time(model) + 0.5;  // the records are a second apart
    double largest_gain = model.gain, slowest = model.time_constant() + model.dead_time;
    for (const ProcessModel& m : check.models()) {
        largest_gain = std::max(largest_gain, m.gain);
        slowest = std::max(slowest, m.time_constant() + m.dead_time);
    }
    const double widest = std::min(double{MAX_BAND}, 1000.0 * largest_gain / LOOP_GAIN_LO);
    const double tightest =
        std::max(1.0, 1000.0 * model.gain / (LOOP_GAIN_PER_LAG * (longest_lag(model) / theta + 1.0)));
    std::optional<PidDesign> best;
    const auto at_integral = [&](double integral) {
        PidParams pid = start;
        pid.p2 = register_value(integral, MAX_INTEGRAL);
        // Widening from the tightest band in doublings to the first that passes, then
        // bisection: too wide a band can fail too, its integral action ringing.
        double failing = tightest, passing = tightest;
        for (pid.p1 = register_value(passing, MAX_BAND); !passes(pid);
             pid.p1 = register_value(passing, MAX_BAND)) {
            if (passing >= widest) return double{INFINITY};
            failing = passing;
            passing = std::min(widest, passing * 2.0);
        }
        while (passing / failing > GAIN_TOLERANCE) {
            const double middle = std::sqrt(passing * failing);
            pid.p1 = register_value(middle, MAX_BAND);
            (passes(pid) ? passing : failing) = middle;
        }
        pid.p1 = register_value(passing, MAX_BAND);
        const double cost = check.cost(pid);
        if (!best || cost < best->cost) best = PidDesign{pid, cost, true};
        return cost;
    };

    // Where no band passes with any of those (a strong heater behind a long dead time,
    // whose band the register cannot widen far enough), the range goes on to the longest
    // integral time the register holds.
    double lo = std::log(std::max(1.0, 0.3 * theta)), hi = std::log(2.0 * (slowest + theta));
    std::array<double, INTEGRAL_POINTS> costs{};
    for (int pass = 0; pass < 2 && !best; ++pass) {
        if (pass == 1) lo = hi, hi = std::log(double{MAX_INTEGRAL});
        if (!(hi > lo)) break;
        for (int i = 0; i < INTEGRAL_POINTS; ++i)
            costs[i] = at_integral(std::exp(lo + (hi - lo) * i / (INTEGRAL_POINTS - 1)));
    }
    if (!best) return {start, check.cost(start), false};
    // Golden section between the best grid point's neighbours.
    const auto k = static_cast<int>(std::min_element(costs.begin(), costs.end()) - costs.begin());
    const double spacing = (hi - lo) / (INTEGRAL_POINTS - 1);
    golden_section_minimum(lo + spacing * std::max(0, k - 1),
                           lo + spacing * std::min(INTEGRAL_POINTS - 1, k + 1), INTEGRAL_REFINEMENTS,
                           [&](double log_integral) { return at_integral(std::exp(log_integral)); });
    return verified ? verify(check, *best, start) : *best;
}

PidDesign verify(const DesignCheck& check, const PidDesign& found, const PidParams& start) {
    // Slowed to the fastest loop the exact runs pass on the riskiest models (the gate
    // checks them all), between the design's and one VERIFIED_SLOWING times slower: band
    // and integral time widened together (a wider band alone leaves the integral to ring).
    const auto slowed = [&](double factor) {
        PidParams pid = found.pid;
        pid.p1 = register_value(found.pid.p1 * factor, MAX_BAND);
        pid.p2 = register_value(found.pid.p2 * factor, MAX_INTEGRAL);
        return pid;
    };
    const auto passes = [&](double factor) {
        return check.passes_exactly(slowed(factor), DESIGN_OVERSHOOT, VERIFIED_MODELS);
    };
    if (passes(1.0)) return found;
    double failing = 1.0, passing = VERIFIED_SLOWING;
    if (!passes(passing)) return {start, check.cost(start), false};
    while (passing / failing > VERIFIED_TOLERANCE) {
        const double middle = std::sqrt(passing * failing);
        (passes(middle) ? passing : failing) = middle;
    }
    return {slowed(passing), check.cost(slowed(passing)), true};
}

}  // namespace tuner
