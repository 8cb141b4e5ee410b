/*
 * Plays a set-point change through a PID controller and a lag with dead time, one fixed step at a
 * time, and scores the response. Each step turns the current PV into an output, stores it in a
 * ring of past outputs, advances the lag from the entries a dead time back, then scores a moving
 * average of PV. The step length must be fixed first: the decay factor, the ring's length and the
 * step counts derive from it.
 */
#include "loop_simulation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "loop_frequency.h"

namespace tuner {

LoopRun run_loop(const Fopdt& model, const PidParams& pid, const LoopStart& start, double to,
                 double overshoot_limit) {
    // Slow processes are stepped coarsely; a time-proportioned output takes a whole
    // number of steps, PERIOD_STEPS at least, per control period (the controller's
    // step where that is finer), and a derivative, which sees its ripple, the
    // controller's own step.
    constexpr double PERIOD_STEPS = 20.0;
    const double period = std::max(pid.ctl, 0);
    const double slowest = std::min(model.time_constant, std::max(model.dead_time, 1.0)) / 100.0;
    double h = std::max(1.0, std::floor(slowest / CONTROLLER_STEP)) * CONTROLLER_STEP;
    if (period > 0.0) {
        h = pid.rt > 0 ? CONTROLLER_STEP : std::min(h, period / PERIOD_STEPS);
        // Rounding the count up makes whole steps fill the period: 7 s at 0.3 s becomes 24 steps
        // of about 0.292 s.
        h = std::max(CONTROLLER_STEP, period / std::ceil(period / h));
    }
    const auto period_steps = static_cast<long long>(std::llround(period / h));
    const bool proportioned = period_steps > 0;

    // The process, stepped exactly: x[k+1] = a x[k] + now u[k-d] + previous u[k-d-1].
    const double a = std::exp(-h / model.time_constant);
    const double delay = std::max(0.0, model.dead_time) / h;
    const auto d = static_cast<std::size_t>(delay);
    // A delay of 2.5 steps gives d = 2 and splits the step evenly in time between u[k-3] and
    // u[k-2]. The weights sum to gain * (1 - a), so a constant output u settles at gain * u.
    const double rest_share = std::pow(a, 1.0 - (delay - static_cast<double>(d)));
    const double now = model.gain * (1.0 - rest_share), previous = model.gain * (rest_share - a);
    std::vector<double> line(d + 2, start.heat_up ? 0.0 : start.rest);  // applied outputs, newest last
    std::size_t head = 0;  // the slot of u[k]; u[k-j] is at (head + line.size() - j) % size

    const double base = start.heat_up ? model.base : start.from - model.gain * start.rest;
    double x = start.heat_up ? 0.0 : model.gain * start.rest;  // PV - base
    const double kc = 1000.0 / std::max(pid.p1, 1);
    // Makes kc * integral equal the resting output at zero error; with p2 at 0 it stays as a
    // constant bias.
    double integral = start.heat_up ? 0.0 : start.rest / kc;  // degC, as the controller keeps it
    double last_pv = base + x;

    const double from = start.heat_up ? base : start.from;
    const double span = std::fabs(to - from), direction = to < from ? -1.0 : 1.0;
    const double horizon =
        std::max(MIN_HORIZON, HORIZON_DEAD_TIMES * model.dead_time + HORIZON_LAGS * model.time_constant);
    const auto steps = static_cast<long long>(horizon / h);
    const auto hold = static_cast<long long>(SETTLED_TIMES * (model.time_constant + model.dead_time) / h);
    const auto window = static_cast<std::size_t>(std::max<long long>(1, proportioned ? period_steps : 1));
    std::vector<double> recent(window, base + x);
    std::size_t slot = 0;
    double recent_sum = (base + x) * static_cast<double>(window);

    LoopRun run;
    double peak = 0.0;
    long long inside = 0;
    for (long long k = 0; k < steps; ++k) {
        const double pv = base + x;
        const double e = to - pv;
        double moved = integral;
        if (pid.p2 > 0) moved += e * h / pid.p2;
        const double derivative = pid.rt > 0 ? pid.rt * (pv - last_pv) / h : 0.0;
        last_pv = pv;
        const double wanted = kc * (e + moved - derivative);
        const double output = std::clamp(wanted, 0.0, 100.0);
        run.limited = run.limited || output != wanted;
        // At a limit the integral keeps its old value only while the error pushes further out, so
        // it can still unwind.
        if (pid.p2 > 0 && !((wanted > 100.0 && e > 0) || (wanted < 0.0 && e < 0))) integral = moved;

        double applied = output;
        if (proportioned) {
            const double on = period * output / 100.0;
            const double at = static_cast<double>(k % period_steps) * h;
            // The step in which the on-time ends gets a partial output: period 10 s, h 0.5 s and
            // 33 % give six steps at 100 and one at 60, averaging 33.
            applied = 100.0 * std::clamp((on - at) / h, 0.0, 1.0);
        }
        head = head + 1 == line.size() ? 0 : head + 1;
        line[head] = applied;
        const std::size_t n = line.size();
        x = a * x + now * line[(head + n - d) % n] + previous * line[(head + n - d - 1) % n];

        recent_sum += base + x - recent[slot];
        recent[slot] = base + x;
        slot = slot + 1 == window ? 0 : slot + 1;
        const double error = to - recent_sum / static_cast<double>(window);
        run.iae += std::fabs(error) * h;
        peak = std::max(peak, -direction * error);
        // Stopping here leaves settled false and iae covering only the steps run so far.
        if (span > 0.0 && peak > overshoot_limit * span) break;
        inside = std::fabs(error) <= SETTLED_SHARE * span ? inside + 1 : 0;
        if (inside >= hold) {
            run.settled = true;
            break;
        }
    }
    run.overshoot = span > 0.0 ? peak / span : 0.0;
    return run;
}

}  // namespace tuner
