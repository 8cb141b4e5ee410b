#include "loop_simulation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "chain_steps.h"

namespace tuner {
namespace {

// Time-proportioned output: whole steps, PERIOD_STEPS at least, per control period (the
// controller's step where that is finer); a derivative, which sees the period's ripple,
// the controller's own step.
constexpr double PERIOD_STEPS = 20.0;
constexpr double STEPS_PER_DYNAMIC = 100.0;

// What a run is watched for.
struct Watch {
    double target;           // the set point it ends at
    double span;             // degC of change (0 for a load)
    double direction;        // +1 when PV must rise to the target
    double settle_band;      // degC
    double overshoot_limit;  // degC past the target
    double iae_limit;        // degC * s
};

// The heat of a time-proportioned `output` at step `position` (0 ~ period_steps - 1) of
// its period, of runs `h` seconds a step: fully on for the first output-share of each
// period (the output as the period began), the step that ends it on for its part.
double proportioned_heat(long long position, long long period_steps, double h, double output) {
    const double on = static_cast<double>(period_steps) * h * output / 100.0;
    const double at = static_cast<double>(position) * h;
    return 100.0 * std::clamp((on - at) / h, 0.0, 1.0);
}

// The lags' states, above base, at the start of a period when the time-proportioned
// `output` has driven them for good: an on/off heat ripples them about their mean, and a
// lag started at the mean would take its own time to settle into that ripple. One period
// maps x to M x + c, M lower triangular (each lag feeds only the next).
Column ripple_states(const HeldSteps& chain, double gain, double load, double output, long long period_steps,
                     double h) {
    const std::size_t n = chain.lags;
    const auto input_at = [&](long long k) {
        const auto heat = [&](long long j) {
            const long long wrapped = ((j % period_steps) + period_steps) % period_steps;
            return gain * (proportioned_heat(wrapped, period_steps, h, output) - load);
        };
        const auto d = static_cast<long long>(chain.delay);
        Column in{};
        for (std::size_t i = 0; i < n; ++i)
            in[i] = chain.now[i] * heat(k - d) + chain.previous[i] * heat(k - d - 1);
        return in;
    };
    Column c{};
    for (long long k = 0; k < period_steps; ++k) advance(n, chain.decay, c, input_at(k));
    Square m{};
    for (std::size_t j = 0; j < n; ++j) {
        Column x{};
        x[j] = 1.0;
        for (long long k = 0; k < period_steps; ++k) advance(n, chain.decay, x, Column{});
        for (std::size_t r = 0; r < n; ++r) m[r][j] = x[r];
    }
    Column x{};
    for (std::size_t r = 0; r < n; ++r) {
        double sum = c[r];
        for (std::size_t j = 0; j < r; ++j) sum += m[r][j] * x[j];
        x[r] = sum / (1.0 - m[r][r]);
    }
    return x;
}

// What a run watches besides its figures. The runs that settings are judged on watch
// nothing more: they stop once their figures say enough. A trace runs for its whole time,
// puts its load on when it says, and is given PV (averaged over the control period, as
// runs are judged) and the output after every step.
struct Unwatched {
    static constexpr bool traced = false;
    long long steps(long long horizon_steps, double) const { return horizon_steps; }
    double load(double, double given) const { return given; }
    void record(double, double, double) {}
};

// The loop from a state: PV `state` above base in every lag (at rest, in the ripple of a
// time-proportioned output) or from zero, the output `applied` before it, integral
// `integral`.
template <class Trace>
LoopRun simulate(const ProcessModel& given, const PidParams& run_as, double base, double state,
                 double applied, double integral, double load, const Watch& watch, Accuracy accuracy,
                 Trace& trace) {
    // A period far shorter than the process's dynamics ripples too little to matter: its
    // mean lags the computed output by about half a period, and the output runs as
    // continuous, in the longer steps that allows.
    ProcessModel model = given;
    PidParams pid = run_as;
    if (pid.ctl > 0 && !ripple_matters(model, pid)) {
        model.dead_time += pid.ctl / 2.0;
        pid.ctl = 0;
    }
    const double h = simulation_step(model, pid, accuracy);
    const double period = std::max(pid.ctl, 0);
    const auto period_steps = static_cast<long long>(std::llround(period / h));
    const bool proportioned = period_steps > 0;
    const HeldSteps chain = held_steps(model.lags, model.dead_time, h);
    const std::size_t n = chain.lags;
    std::vector<double> line(chain.delay + 2, applied);  // applied heat, newest at `head`
    std::size_t head = 0;
    Column x{};
    for (std::size_t i = 0; i < n; ++i) x[i] = state;
    if (proportioned) {
        // line[head - j] holds the heat of step -1 - j.
        for (std::size_t j = 0; j < line.size(); ++j)
            line[(line.size() - j) % line.size()] = proportioned_heat(
                period_steps - 1 - static_cast<long long>(j % static_cast<std::size_t>(period_steps)),
                period_steps, h, applied);
        x = ripple_states(chain, model.gain, load, applied, period_steps, h);
    }

    const double kc = controller_gain(pid);
    double last_pv = base + x[n - 1];
    double period_output = applied;  // the output as the current control period began
    const double horizon = loop_horizon(model, pid);
    const auto steps = trace.steps(static_cast<long long>(horizon / h), h);
    const auto hold = static_cast<long long>(SETTLED_TIMES * (model.time_constant() + model.dead_time) / h);
    const auto window = static_cast<std::size_t>(std::max<long long>(1, proportioned ? period_steps : 1));
    std::vector<double> recent(window, last_pv);
    std::size_t slot = 0;
    double recent_sum = last_pv * static_cast<double>(window);
    const double per_window = 1.0 / static_cast<double>(window);
    trace.record(0.0, last_pv, applied);

    LoopRun run;
    double peak = 0.0;
    long long inside = 0;
    // The step's place in its control period, and where the line holds the heat that
    // reaches the lags now and a step before: counted along, as a division a step would
    // cost more than the step's arithmetic.
    const std::size_t size = line.size();
    std::size_t arriving = (head + size - chain.delay) % size, before = (arriving + size - 1) % size;
    long long position = 0;
    for (long long k = 0; k < steps; ++k) {
        const double pv = base + x[n - 1];
        const double e = watch.target - pv;
        double moved = integral;
        if (pid.p2 > 0) moved += e * h / pid.p2;
        const double derivative = pid.rt > 0 ? pid.rt * (pv - last_pv) / h : 0.0;
        last_pv = pv;
        const double wanted = kc * (e + moved - derivative);
        const double output = std::clamp(wanted, 0.0, 100.0);
        run.limited = run.limited || output != wanted;
        if (pid.p2 > 0 && !((wanted > 100.0 && e > 0) || (wanted < 0.0 && e < 0))) integral = moved;

        if (proportioned && position == 0) period_output = output;
        const double heat = proportioned ? proportioned_heat(position, period_steps, h, period_output) : output;
        if (proportioned && ++position == period_steps) position = 0;
        head = head + 1 == size ? 0 : head + 1;
        arriving = arriving + 1 == size ? 0 : arriving + 1;
        before = before + 1 == size ? 0 : before + 1;
        line[head] = heat;
        const double loss = trace.load(static_cast<double>(k) * h, load);
        const double now = model.gain * (line[arriving] - loss);
        const double previous = model.gain * (line[before] - loss);
        Column input{};
        for (std::size_t i = 0; i < n; ++i) input[i] = chain.now[i] * now + chain.previous[i] * previous;
        advance(n, chain.decay, x, input);

        const double out = base + x[n - 1];
        recent_sum += out - recent[slot];
        recent[slot] = out;
        slot = slot + 1 == window ? 0 : slot + 1;
        const double mean = recent_sum * per_window;
        trace.record(static_cast<double>(k + 1) * h, mean, output);
        const double error = watch.target - mean;
        run.iae += std::fabs(error) * h;
        peak = std::max(peak, watch.span > 0.0 ? -watch.direction * error : std::fabs(error));
        if constexpr (Trace::traced) continue;
        if (peak > watch.overshoot_limit || run.iae > watch.iae_limit) break;
        inside = std::fabs(error) <= watch.settle_band ? inside + 1 : 0;
        if (inside >= hold) {
            run.settled = true;
            break;
        }
    }
    run.overshoot = watch.span > 0.0 ? peak / watch.span : peak;
    return run;
}

// A change of set point from `start` to `to`, watched by `trace`.
template <class Trace>
LoopRun run_change(const ProcessModel& model, const PidParams& pid, const LoopStart& start, double to,
                   double overshoot_limit, Accuracy accuracy, Trace& trace) {
    const double base = start.heat_up ? model.base : start.from - model.gain * start.rest;
    const double state = start.heat_up ? 0.0 : model.gain * start.rest;
    const double integral =
        start.heat_up ? 0.0 : start.rest / controller_gain(pid);  // degC, as the controller keeps it
    const double from = start.heat_up ? base : start.from;
    Watch watch;
    watch.target = to;
    watch.span = std::fabs(to - from);
    watch.direction = to < from ? -1.0 : 1.0;
    watch.settle_band = SETTLED_SHARE * watch.span;
    watch.overshoot_limit = watch.span > 0.0 ? overshoot_limit * watch.span : INFINITY;
    watch.iae_limit = INFINITY;
    return simulate(model, pid, base, state, start.heat_up ? 0.0 : start.rest, integral, 0.0, watch, accuracy,
                    trace);
}

// PV and the output at given times (the first step that ends at or after each), and a
// load put on from a given time.
class TimedTrace {
  public:
    static constexpr bool traced = true;
    TimedTrace(const std::vector<double>& times, double load, double load_at)
        : times_(times), load_(load), load_at_(load_at) {
        out_.pv.resize(times.size());
        out_.output.resize(times.size());
    }
    long long steps(long long, double h) const {
        return times_.empty() ? 0 : static_cast<long long>(std::ceil(times_.back() / h)) + 1;
    }
    double load(double t, double) const { return t >= load_at_ ? load_ : 0.0; }
    void record(double t, double pv, double output) {
        // A step's end that misses a time by rounding alone still stands for it.
        const double reached = t + 1e-9 * std::max(1.0, t);
        for (; next_ < times_.size() && times_[next_] <= reached; ++next_) {
            out_.pv[next_] = pv;
            out_.output[next_] = output;
        }
    }
    LoopTrace finish() && { return std::move(out_); }

  private:
    const std::vector<double>& times_;
    double load_, load_at_;
    std::size_t next_ = 0;
    LoopTrace out_;
};

}  // namespace

bool ripple_matters(const ProcessModel& model, const PidParams& pid) {
    return pid.ctl > 0 &&
           pid.ctl * RIPPLE_SHARE > std::min(apparent_dead_time(model) + 1.0, model.time_constant());
}

double loop_horizon(const ProcessModel& model, const PidParams& pid) {
    const double dynamics =
        HORIZON_DEAD_TIMES * apparent_dead_time(model) + HORIZON_LAGS * model.time_constant();
    const double integral =
        HORIZON_INTEGRALS * std::max(pid.p2, 0) + SETTLED_TIMES * (model.time_constant() + model.dead_time);
    return std::min(MAX_HORIZON, std::max({MIN_HORIZON, dynamics, integral}));
}

double apparent_dead_time(const ProcessModel& model) {
    const double longest = model.lags.empty() ? 0.0 : *std::max_element(model.lags.begin(), model.lags.end());
    return std::max(0.0, model.dead_time) + model.time_constant() - longest;
}

double simulation_step(const ProcessModel& model, const PidParams& pid, Accuracy accuracy) {
    const double dead = apparent_dead_time(model);
    const double slowest = std::min(model.time_constant(), std::max(dead, 1.0)) / STEPS_PER_DYNAMIC;
    double h = std::max(1.0, std::floor(slowest / CONTROLLER_STEP)) * CONTROLLER_STEP;
    if (accuracy == Accuracy::screening && pid.ctl <= 0) {
        const double coarse = std::max(std::min(dead / 8.0, model.time_constant() / 20.0),
                                       loop_horizon(model, pid) / SCREENING_STEPS);
        h = std::max(h, std::floor(coarse / CONTROLLER_STEP) * CONTROLLER_STEP);
    }
    const double period = std::max(pid.ctl, 0);
    if (period > 0.0) {
        h = pid.rt > 0 ? CONTROLLER_STEP : std::min(h, period / PERIOD_STEPS);
        h = std::max(CONTROLLER_STEP, period / std::ceil(period / h));
    }
    return h;
}

LoopRun run_loop(const ProcessModel& model, const PidParams& pid, const LoopStart& start, double to,
                 double overshoot_limit, Accuracy accuracy) {
    Unwatched unwatched;
    return run_change(model, pid, start, to, overshoot_limit, accuracy, unwatched);
}

LoopRun run_load(const ProcessModel& model, const PidParams& pid, double set_point, double rest, double load,
                 double iae_limit, Accuracy accuracy) {
    const double base = set_point - model.gain * rest;
    Watch watch;
    watch.target = set_point;
    watch.span = 0.0;
    watch.direction = 1.0;
    // The dip is about the load's heat over the loop gain; a hundredth of that load's
    // full effect, or the band, counts as back.
    watch.settle_band = std::max(LOAD_SETTLED_BAND, SETTLED_SHARE * model.gain * std::fabs(load));
    watch.overshoot_limit = INFINITY;
    watch.iae_limit = iae_limit;
    Unwatched unwatched;
    return simulate(model, pid, base, model.gain * rest, rest, rest / controller_gain(pid), load, watch,
                    accuracy, unwatched);
}

LoopTrace trace_loop(const ProcessModel& model, const PidParams& pid, const LoopStart& start, double to,
                     const std::vector<double>& times, double load, double load_at, Accuracy accuracy) {
    TimedTrace trace(times, load, load_at);
    run_change(model, pid, start, to, INFINITY, accuracy, trace);
    return std::move(trace).finish();
}

}  // namespace tuner
