/*
 * Draws a first-order process, an operator's settings and a history window from one seed, and puts
 * the result into words. random_plant() fixes the process first, then the set points, then a start
 * that is redrawn while its loop does not settle, and last the window, whose length scales with
 * the time constant plus the dead time. The draws share one generator in sequence, so adding,
 * dropping or reordering one changes the plants that existing seeds stand for.
 */
#include "trial_plant.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace trials {
namespace {

constexpr double MEASUREMENT_NOISE = 0.3;
constexpr int SHORTEST_WINDOW = 300, LONGEST_WINDOW = 7200;
constexpr int MAX_DRAWS = 200;

// Equal ratios are equally likely: between 0.5 and 10 half the draws fall below about 2.24, the
// geometric mean. Both bounds must be above zero for the logarithm.
double log_uniform(std::mt19937& rng, double lo, double hi) {
    return std::exp(std::uniform_real_distribution<double>(std::log(lo), std::log(hi))(rng));
}

double uniform(std::mt19937& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

double tenths(double v) { return std::round(v * 10.0) / 10.0; }

// The 4 L in the divisor is lambda + L. For K 2, T 200, L 10 and both factors 1, kc is 200 / 80 =
// 2.5, which gives p1 400 and p2 200. A larger gain factor makes p1 smaller, which is a tighter
// loop.
sim::Tuning lambda_tuning(const sim::Heater& p, double gain_factor, double integral_factor, int ctl) {
    const double kc = gain_factor * p.time_constant() / (p.gain * 4.0 * p.dead_time);  // lambda = 3 L
    sim::Tuning t;
    // Clamped before the cast, so a very high gain cannot round p1 to 0 and a very low one cannot
    // pass 9999.
    t.p1 = static_cast<int>(std::clamp(std::round(1000.0 / kc), 1.0, 9999.0));
    t.p2 = static_cast<int>(std::clamp(std::round(integral_factor * p.time_constant()), 1.0, 9999.0));
    t.rt = 0;
    t.ctl = ctl;
    return t;
}

// Whether a small step from rest at `sv` settles, without noise.
bool settles(const sim::Heater& p, const sim::Tuning& t, double sv) {
    return stable(run_change(p, t, {sv, sv + 1.0}));
}

// `extra` is in seconds and is added before the clamp, so it does not lengthen a window past the
// limit: 5 times a T + L of 2000 plus 1800 gives 11800, cut to 7200.
int window_length(std::mt19937& rng, const sim::Heater& p, double lo, double hi, int extra = 0) {
    const double seconds = uniform(rng, lo, hi) * (p.time_constant() + p.dead_time) + extra;
    return static_cast<int>(std::clamp(std::round(seconds), double{SHORTEST_WINDOW}, double{LONGEST_WINDOW}));
}

}  // namespace

const char* kind_name(WindowKind kind) {
    switch (kind) {
        case WindowKind::heat_up:
            return "heat-up";
        case WindowKind::step:
            return "step";
        case WindowKind::oscillating:
            return "oscillating";
    }
    return "?";
}

TrialPlant random_plant(unsigned seed) {
    // The standard fixes this engine's output but not that of the distributions, so a seed repeats
    // its plant only under the same standard library.
    std::mt19937 rng(seed);
    // Value-initialised, so sv_before stays 0 in the windows that never set it.
    TrialPlant t{};
    t.seed = seed;
    t.step_at = 0;
    sim::Heater& p = t.process;
    p.gain = log_uniform(rng, 0.5, 10.0);
    p.lags = {log_uniform(rng, 30.0, 2000.0)};
    p.dead_time = p.time_constant() * log_uniform(rng, 0.01, 1.5);
    const int periods[] = {0, 1, 2, 5, 10, 20};
    // Stepped down the list below until it is at most a twentieth of the time constant: at T 60
    // the limit is 3, so 20 goes to 10, 5 and then 2. Periods of 0 and 1 are left alone.
    int ctl = periods[std::uniform_int_distribution<int>(0, 5)(rng)];
    while (ctl > 1 && ctl > p.time_constant() / 20.0) ctl = ctl == 20 ? 10 : ctl == 10 ? 5 : ctl == 5 ? 2 : 1;

    // At rest the process sits at ambient plus gain times output, so this is the percentage of
    // output that holds the set point.
    const double held = uniform(rng, 15.0, 55.0);
    t.sv = tenths(sim::Plant::kAmbient + p.gain * held);
    t.sv_step = tenths(t.sv + std::clamp(p.gain * uniform(rng, 3.0, 10.0), 2.0, 20.0));

    sim::Tuning start;
    double gain_factor = 1.0, integral_factor = 1.0;
    // The cap makes sure the loop ends; the draw numbered MAX_DRAWS is kept whether it settles or
    // not.
    for (int draw = 0;; ++draw) {
        gain_factor = log_uniform(rng, 0.15, 2.5);
        integral_factor = log_uniform(rng, 0.2, 3.0);
        start = lambda_tuning(p, gain_factor, integral_factor, ctl);
        if (settles(p, start, t.sv) || draw == MAX_DRAWS) break;
    }
    t.start = start;

    // The bounds mirror the three enumerators; a new kind needs a higher bound here and a case
    // below.
    t.window = static_cast<WindowKind>(std::uniform_int_distribution<int>(0, 2)(rng));
    t.noise = std::uniform_int_distribution<int>(0, 1)(rng) ? MEASUREMENT_NOISE : 0.0;
    switch (t.window) {
        case WindowKind::heat_up:
            t.window_seconds = window_length(rng, p, 3.0, 8.0, static_cast<int>(p.dead_time));
            break;
        case WindowKind::step: {
            const double change = uniform(rng, 5.0, 20.0);
            const bool down = std::uniform_int_distribution<int>(0, 1)(rng) == 1;
            // The limits are the set points that 90 % and 5 % of output hold. As sv itself takes
            // 15 to 55 %, they can shorten the change but not reverse it.
            t.sv_before = tenths(down ? std::min(t.sv + change, sim::Plant::kAmbient + 90.0 * p.gain)
                                      : std::max(t.sv - change, sim::Plant::kAmbient + 5.0 * p.gain));
            t.step_at = static_cast<int>(
                std::clamp(uniform(rng, 0.5, 1.5) * (p.time_constant() + p.dead_time), 60.0, 1800.0));
            t.window_seconds = window_length(rng, p, 3.0, 8.0, t.step_at);
            break;
        }
        case WindowKind::oscillating: {
            // The start's gain raised until the loop swings for good, and beyond.
            double factor = gain_factor;
            // From a factor of 1 the tries are 1.3, 1.69, 2.197 and so on. The integral factor
            // stays as drawn, so only p1 tightens.
            for (int draw = 0; draw < MAX_DRAWS && settles(p, t.start, t.sv); ++draw) {
                factor *= 1.3;
                t.start = lambda_tuning(p, factor, integral_factor, ctl);
            }
            // The further 1.5 to 3 moves the start away from the edge of settling, where a swing
            // grows or fades only slowly.
            t.start = lambda_tuning(p, factor * log_uniform(rng, 1.5, 3.0), integral_factor, ctl);
            t.window_seconds = window_length(rng, p, 4.0, 10.0);
            break;
        }
    }
    return t;
}

std::string describe(const TrialPlant& t) {
    char step[64] = "";
    if (t.window == WindowKind::step)
        std::snprintf(step, sizeof step, " (%.1f -> %.1f at %d s)", t.sv_before, t.sv, t.step_at);
    char buf[320];
    std::snprintf(
        buf, sizeof buf,
        "seed %u: K %.3g T %.4g L %.4g, %s window %d s%s, noise %.2g, SV %.1f, judged step to %.1f, "
        "start %d/%d/%d/%d",
        t.seed, t.process.gain, t.process.time_constant(), t.process.dead_time, kind_name(t.window),
        t.window_seconds, step, t.noise, t.sv, t.sv_step, t.start.p1, t.start.p2, t.start.rt, t.start.ctl);
    return buf;
}

Change judged_step(const TrialPlant& t) { return {t.sv, t.sv_step, false}; }

Change judged_heat_up(const TrialPlant& t) { return {sim::Plant::kAmbient, t.sv, true}; }

}  // namespace trials
