#include "pid_search.h"

#include "golden_section.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace tuner {
namespace {

constexpr int MAX_BAND = 9999, MAX_INTEGRAL = 9999;
// Integral times tried: INTEGRAL_POINTS from 0.3 dead times to twice the time
// constant plus dead time, then INTEGRAL_REFINEMENTS steps of golden section between
// the best one's neighbours. Loop gains (controller gain times process gain) from
// LOOP_GAIN_PER_LAG times (time constant / dead time + 1) down to LOOP_GAIN_LO,
// halved until one passes, then bisected to a factor of GAIN_TOLERANCE.
constexpr int INTEGRAL_POINTS = 8;
constexpr int INTEGRAL_REFINEMENTS = 6;
constexpr double LOOP_GAIN_LO = 0.05;
constexpr double LOOP_GAIN_PER_LAG = 3.0;
constexpr double GAIN_TOLERANCE = 1.02;
// The step that must not overshoot where the routine one met the output's limits.
constexpr double SMALL_STEP = 1.0;

int register_value(double v, int most) {
    return static_cast<int>(std::clamp(std::round(v), 1.0, double(most)));
}

}  // namespace

std::vector<Fopdt> design_models(const Fopdt& model, const std::vector<Fopdt>& extremes) {
    const auto same = [](double a, double b) { return std::fabs(a - b) <= SAME_MODEL * std::fabs(b); };
    std::vector<Fopdt> centres{model};
    for (const Fopdt& e : extremes)
        if (!(same(e.gain, model.gain) && same(e.time_constant, model.time_constant) &&
              same(e.dead_time, model.dead_time)))
            centres.push_back(e);
    std::vector<Fopdt> out;
    // The ones most likely to overshoot first, so that a setting that fails is told early.
    for (const Fopdt& c : centres) {
        const double longer =
            std::max(c.dead_time * (1.0 + ROBUST_DEAD_TIME_FACTOR), c.dead_time + DEAD_TIME_RESOLUTION);
        Fopdt m = c;
        m.gain = c.gain * (1.0 + ROBUST_GAIN_FACTOR);
        out.push_back(m);
        m = c;
        m.dead_time = longer;
        out.push_back(m);
        m = c;
        m.gain = c.gain * (1.0 - ROBUST_GAIN_FACTOR);
        out.push_back(m);
        m = c;
        m.dead_time = c.dead_time * (1.0 - ROBUST_DEAD_TIME_FACTOR);
        out.push_back(m);
        if (&c != &centres.front()) out.push_back(c);
    }
    // Gain and time constant together: what a window pins least.
    for (const double f : {1.0 + SLOW_PART_FACTOR, 1.0 - SLOW_PART_FACTOR}) {
        Fopdt m = model;
        m.gain *= f;
        m.time_constant *= f;
        out.push_back(m);
    }
    out.push_back(model);
    return out;
}

ModelStep step_on_model(const Fopdt& model, const PidParams& pid, const SetPointStep& change,
                        const StepGrid& grid, double iae_limit, double overshoot_limit) {
    const double h = grid.step, size = change.size, rest = change.output;
    const double magnitude = std::fabs(size), direction = size < 0 ? -1.0 : 1.0;
    const double a = std::exp(-h / model.time_constant);
    const double b = (1.0 - a) * model.gain;
    const auto delay = static_cast<std::size_t>(std::lround(model.dead_time / h));
    std::vector<double> line(delay + 1, 0.0);  // the output's way through the dead time, around rest
    const double kc = 1000.0 / std::max(pid.p1, 1);
    const double per_integral = pid.p2 > 0 ? h / pid.p2 : 0.0;
    const double derivative = pid.rt / h;
    const auto steps = static_cast<std::size_t>(grid.horizon / h);
    const double iae_bound = iae_limit * magnitude, peak_bound = (1.0 + overshoot_limit) * magnitude;
    const auto hold = static_cast<std::size_t>(3.0 * (model.time_constant + model.dead_time) / h);
    const double band = 0.01 * magnitude;
    double y = 0.0, previous = 0.0, integral = 0.0, iae = 0.0, peak = 0.0;
    bool limited = false;
    std::size_t slot = 0, inside = 0;
    for (std::size_t k = 0; k < steps && iae <= iae_bound && peak <= peak_bound && inside < hold; ++k) {
        const double e = size - y;
        const double moved = integral + e * per_integral;
        const double wanted = rest + kc * (e + moved - derivative * (y - previous));
        const double output = std::clamp(wanted, 0.0, 100.0);
        limited = limited || output != wanted;
        if (!((wanted > 100.0 && e > 0) || (wanted < 0.0 && e < 0))) integral = moved;
        line[slot] = output - rest;
        slot = slot == delay ? 0 : slot + 1;  // now the output of `delay` steps ago
        previous = y;
        iae += std::fabs(e) * h;
        y = a * y + b * line[slot];
        peak = std::max(peak, direction * y);
        inside = std::fabs(size - y) <= band ? inside + 1 : 0;
    }
    return {iae / magnitude, std::max(0.0, peak / magnitude - 1.0), limited};
}

StepGrid grid_for(const Fopdt& model) {
    const double shortest_dead = (1.0 - ROBUST_DEAD_TIME_FACTOR) * model.dead_time;
    const double horizon = 40.0 * model.dead_time + 4.0 * model.time_constant;
    const double coarsest = std::max(2.0, model.time_constant / 20.0);
    return {std::clamp(std::max(shortest_dead / 8.0, horizon / MAX_GRID_STEPS), 0.1, coarsest), horizon};
}

ModelCheck::ModelCheck(const Fopdt& identified, const std::vector<Fopdt>& models,
                       const DesignChanges& changes, int ctl)
    : changes_(changes) {
    const double lag = std::max(ctl, 0) * PWM_DESIGN_LAG;
    model_ = identified;
    model_.dead_time += lag;
    models_ = models;
    for (Fopdt& m : models_) m.dead_time += lag;
    grid_ = grid_for(model_);
    for (const Fopdt& m : models_) {
        const StepGrid other = grid_for(m);
        grid_ = {std::min(grid_.step, other.step), std::max(grid_.horizon, other.horizon)};
    }
    // A heat-up spends a while at full output first.
    heat_grid_ = {grid_.step, grid_.horizon + HEAT_UP_LAGS * model_.time_constant};
}

bool ModelCheck::passes(const PidParams& pid, double limit) const {
    const SetPointStep& routine = changes_.routine;
    const SetPointStep small{routine.size < 0 ? -SMALL_STEP : SMALL_STEP, routine.output};
    for (const Fopdt& m : models_) {
        const ModelStep step = step_on_model(m, pid, routine, grid_, INFINITY, limit);
        if (step.overshoot > limit) return false;
        // A step that met the output's limits may hide the overshoot of a small one.
        if (step.limited && step_on_model(m, pid, small, grid_, INFINITY, limit).overshoot > limit)
            return false;
    }
    // The heat-up, from no output and no integral, on the models that can reach the set
    // point.
    if (changes_.heat_up)
        for (const Fopdt& m : models_) {
            if (m.gain * 100.0 <= changes_.heat_up->size) continue;
            if (step_on_model(m, pid, *changes_.heat_up, heat_grid_, INFINITY, limit).overshoot > limit)
                return false;
        }
    return true;
}

PidDesign robust_pid(const Fopdt& identified, const std::vector<Fopdt>& models, const DesignChanges& changes,
                     const PidParams& start) {
    const ModelCheck check(identified, models, changes, start.ctl);
    const Fopdt& model = check.model();
    const StepGrid& grid = check.grid();
    const SetPointStep& routine = changes.routine;
    const auto passes = [&](const PidParams& pid) { return check.passes(pid, DESIGN_OVERSHOOT); };
    const auto cost_of = [&](const PidParams& pid, const ModelStep& nominal) {
        double cost = nominal.iae;
        if (changes.heat_up) cost += step_on_model(model, pid, *changes.heat_up, check.heat_grid()).iae;
        return cost;
    };

    // For one integral time: the tightest band that passes the check, and its cost.
    const double theta = model.dead_time + 0.5;  // the records are a second apart
    double largest_gain = model.gain, slowest = model.time_constant;
    for (const Fopdt& m : check.models()) {
        largest_gain = std::max(largest_gain, m.gain);
        slowest = std::max(slowest, m.time_constant);
    }
    const double widest = std::min(double{MAX_BAND}, 1000.0 * largest_gain / LOOP_GAIN_LO);
    const double tightest =
        std::max(1.0, 1000.0 * model.gain / (LOOP_GAIN_PER_LAG * (model.time_constant / theta + 1.0)));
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
        const ModelStep nominal = step_on_model(model, pid, routine, grid);
        const double cost = cost_of(pid, nominal);
        if (!best || cost < best->cost) best = PidDesign{pid, nominal, cost, true};
        return cost;
    };

    const double lo = std::log(std::max(1.0, 0.3 * theta)), hi = std::log(2.0 * (slowest + theta));
    std::array<double, INTEGRAL_POINTS> costs{};
    for (int i = 0; i < INTEGRAL_POINTS; ++i)
        costs[i] = at_integral(std::exp(lo + (hi - lo) * i / (INTEGRAL_POINTS - 1)));
    if (!best) {
        const ModelStep nominal = step_on_model(model, start, routine, grid);
        return {start, nominal, cost_of(start, nominal), false};
    }
    // Golden section between the best grid point's neighbours.
    const auto k = static_cast<int>(std::min_element(costs.begin(), costs.end()) - costs.begin());
    const double spacing = (hi - lo) / (INTEGRAL_POINTS - 1);
    golden_section_minimum(lo + spacing * std::max(0, k - 1),
                           lo + spacing * std::min(INTEGRAL_POINTS - 1, k + 1), INTEGRAL_REFINEMENTS,
                           [&](double log_integral) { return at_integral(std::exp(log_integral)); });
    return *best;
}

}  // namespace tuner
