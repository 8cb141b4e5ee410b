/*
 * Builds random trial plants, each fully determined by its seed. A family's function draws the
 * process first, then draw_loop picks set points and a start for that process, and draw_window
 * adds noise and a window, sometimes replacing the start. The helpers share one generator passed
 * by reference, so adding, dropping or reordering a draw changes every later value a seed gives.
 */
#include "plant_draws.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "half_rule.h"

namespace trials {
namespace {

constexpr double MEASUREMENT_NOISE = 0.3;
constexpr int SHORTEST_WINDOW = 300, LONGEST_WINDOW = 7200;
// Bounds each search that simulates candidate loops. When it runs out, the last candidate is kept
// even though it did not settle.
constexpr int MAX_DRAWS = 200;
constexpr double FAINT_GAIN_LO = 3.0, GAIN_LO = 0.5, GAIN_HI = 10.0;
// The first-order family's newer window kinds come from a generator of their own, so
// that its main one draws what it always drew.
constexpr unsigned NEWER_KINDS_STREAM = 1;

// Equal ratios are equally likely: between 0.5 and 10, half the draws fall below sqrt(0.5 * 10),
// about 2.2. Both limits must be positive.
double log_uniform(std::mt19937& rng, double lo, double hi) {
    return std::exp(std::uniform_real_distribution<double>(std::log(lo), std::log(hi))(rng));
}

double uniform(std::mt19937& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

bool coin(std::mt19937& rng) { return std::uniform_int_distribution<int>(0, 1)(rng) == 1; }

double tenths(double v) { return std::round(v * 10.0) / 10.0; }

// Rounds to a whole setting and keeps it within 1~9999, so P1 never becomes a zero divisor and a
// very low gain saturates: Kc = 0.05 asks for 20000 and gets 9999.
int registers(double v) { return static_cast<int>(std::clamp(std::round(v), 1.0, 9999.0)); }

sim::Tuning pi_settings(double kc, double ti, int ctl) {
    sim::Tuning t;
    t.p1 = registers(1000.0 / kc);
    t.p2 = registers(ti);
    t.rt = 0;
    t.ctl = ctl;
    return t;
}

// Kc = lag / (K (lambda + L)), which is lag / (4 K L) at lambda = 3 L. If the approximation has K
// = 2, a lag of 400 s and L = 50 s, factors of 1 give Kc = 1, so P1 = 1000 and P2 = 400.
sim::Tuning lambda_tuning(const sim::Heater& p, double gain_factor, double integral_factor, int ctl) {
    const sim::Heater a = half_rule(p);
    const double lag = a.lags.front();
    return pi_settings(gain_factor * lag / (a.gain * 4.0 * a.dead_time), integral_factor * lag,
                       ctl);  // lambda = 3 L
}

// Whether a small step from rest at `sv` settles, without noise.
bool settles(const sim::Heater& p, const sim::Tuning& t, double sv) {
    return stable(run_change(p, t, {sv, sv + 1.0}));
}

// `extra` is added before the clamp, so a slow process can lose part of its window: 5 times a T +
// L of 2000 s plus 1800 s is 11800 s, cut to 7200.
int window_length(std::mt19937& rng, const sim::Heater& p, double lo, double hi, int extra = 0) {
    const double seconds = uniform(rng, lo, hi) * (p.time_constant() + p.dead_time) + extra;
    return static_cast<int>(std::clamp(std::round(seconds), double{SHORTEST_WINDOW}, double{LONGEST_WINDOW}));
}

// The lambda start's factors, which an oscillating window tightens.
struct StartFactors {
    double gain = 1.0, integral = 1.0;
};

// Control period, set points and the lambda start (see plant_draws.h).
StartFactors draw_loop(std::mt19937& rng, TrialPlant& t) {
    const sim::Heater& p = t.process;
    const int periods[] = {0, 1, 2, 5, 10, 20};
    // The loop below walks down the list until the period fits. With lags summing to 60 s the
    // limit is 3 s, so 20 goes through 10 and 5 to 2. Periods of 0 and 1 are left as drawn.
    int ctl = periods[std::uniform_int_distribution<int>(0, 5)(rng)];
    while (ctl > 1 && ctl > p.time_constant() / 20.0) ctl = ctl == 20 ? 10 : ctl == 10 ? 5 : ctl == 5 ? 2 : 1;

    const double held = uniform(rng, 15.0, 55.0);
    t.sv = tenths(sim::Plant::kAmbient + p.gain * held);
    // The clamp matters at both ends: a gain of 0.5 with 3 % gives 1.5 degC, raised to 2, and a
    // gain of 10 with 10 % gives 100, cut to 20.
    t.sv_step = tenths(t.sv + std::clamp(p.gain * uniform(rng, 3.0, 10.0), 2.0, 20.0));

    StartFactors f;
    // Both factors are redrawn together, and the returned pair is the one behind t.start, which
    // the oscillating window relies on when it scales the gain further.
    for (int draw = 0;; ++draw) {
        f.gain = log_uniform(rng, 0.15, 2.5);
        f.integral = log_uniform(rng, 0.2, 3.0);
        t.start = lambda_tuning(p, f.gain, f.integral, ctl);
        if (settles(p, t.start, t.sv) || draw == MAX_DRAWS) break;
    }
    return f;
}

// A wide band on a strong heater, the integral doing the work (see plant_draws.h).
sim::Tuning wide_band_start(std::mt19937& rng, const TrialPlant& t) {
    const sim::Heater& p = t.process;
    const sim::Heater a = half_rule(p);
    sim::Tuning start;
    for (int draw = 0;; ++draw) {
        const double loop_gain = log_uniform(rng, 0.2, 1.0);
        const int p1 = registers(1000.0 * p.gain / loop_gain);
        const double reach = log_uniform(rng, 0.4, 2.5) * (a.lags.front() + a.dead_time);
        // Kc is taken back from the rounded P1, so that the integral time suits the band really
        // set. With K = 5 and a loop gain of 0.5, P1 would be 10000 and becomes 9999; a reach of
        // 300 s then gives Ti = 150 s. The control period comes from t.start, so draw_loop must
        // have run first.
        start = pi_settings(1000.0 / p1, 1000.0 / p1 * p.gain * reach, t.start.ctl);
        if (settles(p, start, t.sv) || draw == MAX_DRAWS) return start;
    }
}

// The set point before a step window's change of `change` degC, up or down, within
// 5~90 % of output.
double before_change(std::mt19937& rng, const sim::Heater& p, double sv, double change) {
    // A downward change starts above `sv`, an upward one below it. The output limits can shorten
    // the change: at K = 1 and `sv` 15 degC above ambient, a rise of 20 would start below ambient,
    // so it starts at 5 above and rises 10.
    const bool down = coin(rng);
    return tenths(down ? std::min(sv + change, sim::Plant::kAmbient + 90.0 * p.gain)
                       : std::max(sv - change, sim::Plant::kAmbient + 5.0 * p.gain));
}

// Noise and the window of `t.window`.
void draw_window(std::mt19937& rng, TrialPlant& t, const StartFactors& f) {
    const sim::Heater& p = t.process;
    const double settling = p.time_constant() + p.dead_time;
    t.noise = coin(rng) ? MEASUREMENT_NOISE : 0.0;
    t.step_at = 0;
    t.moving_for = 0;
    switch (t.window) {
        case WindowKind::heat_up:
            t.window_seconds = window_length(rng, p, 3.0, 8.0, static_cast<int>(p.dead_time));
            break;
        case WindowKind::step:
        case WindowKind::moving_start:
        case WindowKind::faint_output: {
            // The lambda start is replaced here, but its draws have already been spent in
            // draw_loop.
            if (t.window == WindowKind::faint_output) t.start = wide_band_start(rng, t);
            const double change = t.window == WindowKind::faint_output
                                      ? std::clamp(p.gain * uniform(rng, 1.0, 3.0), 2.0, 20.0)
                                      : uniform(rng, 5.0, 20.0);
            t.sv_before = before_change(rng, p, t.sv, change);
            t.step_at = static_cast<int>(std::clamp(uniform(rng, 0.5, 1.5) * settling, 60.0, 1800.0));
            // Passing step_at as the extra leaves 3~8 settling times after the step, unless the
            // longest window cuts it.
            t.window_seconds = window_length(rng, p, 3.0, 8.0, t.step_at);
            if (t.window == WindowKind::moving_start) {
                t.sv_early = before_change(rng, p, t.sv_before, uniform(rng, 5.0, 20.0));
                t.moving_for = static_cast<int>(std::round(uniform(rng, 0.1, 0.8) * settling));
            }
            break;
        }
        case WindowKind::oscillating: {
            // The start's gain raised until the loop swings for good, and beyond.
            double factor = f.gain;
            // If a factor of 1 still settles and 1.3^3 = 2.2 is the first that does not, the start
            // ends at 3.3~6.6. The integral factor stays the same throughout.
            for (int draw = 0; draw < MAX_DRAWS && settles(p, t.start, t.sv); ++draw) {
                factor *= 1.3;
                t.start = lambda_tuning(p, factor, f.integral, t.start.ctl);
            }
            t.start = lambda_tuning(p, factor * log_uniform(rng, 1.5, 3.0), f.integral, t.start.ctl);
            t.window_seconds = window_length(rng, p, 4.0, 10.0);
            break;
        }
    }
}

std::vector<double> chain_lags(std::mt19937& rng) {
    const double total = log_uniform(rng, 60.0, 3000.0);
    std::vector<double> lags;
    switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
        case 0:  // n equal lags
            lags.assign(static_cast<std::size_t>(std::uniform_int_distribution<int>(2, 4)(rng)), 1.0);
            break;
        case 1: {  // a dominant lag with smaller ones
            lags = {1.0};
            const int smaller = std::uniform_int_distribution<int>(1, 3)(rng);
            for (int i = 0; i < smaller; ++i) lags.push_back(log_uniform(rng, 0.03, 0.4));
            break;
        }
        default: {  // T, aT, a^2 T, a^3 T
            const double a = uniform(rng, 0.2, 0.8);
            lags = {1.0, a, a * a, a * a * a};
            break;
        }
    }
    // Only the ratios above matter, as the lags are scaled to sum to `total`. With a = 0.5 the
    // ratios sum to 1.875, so a total of 1500 s gives 800, 400, 200 and 100 s.
    double sum = 0.0;
    for (const double tau : lags) sum += tau;
    for (double& tau : lags) tau *= total / sum;
    return lags;
}

}  // namespace

TrialPlant first_order_plant(unsigned seed) {
    std::mt19937 rng(seed);
    std::seed_seq newer_seeds{seed, NEWER_KINDS_STREAM};
    std::mt19937 newer(newer_seeds);
    // Three in five keep the window the main generator draws; the rest are newer kinds.
    const int variant = std::uniform_int_distribution<int>(0, 4)(newer);
    TrialPlant t{};
    t.id = std::string(family_name(Family::first_order)) + ":" + std::to_string(seed);
    t.family = Family::first_order;
    sim::Heater& p = t.process;
    p.gain = log_uniform(rng, GAIN_LO, GAIN_HI);
    // The main generator's gain is drawn even when it is overwritten, which keeps its later draws
    // in step.
    if (variant == 4) p.gain = log_uniform(newer, FAINT_GAIN_LO, GAIN_HI);
    p.lags = {log_uniform(rng, 30.0, 2000.0)};
    p.dead_time = p.time_constant() * log_uniform(rng, 0.01, 1.5);
    const StartFactors f = draw_loop(rng, t);
    // Drawn for every variant for the same reason. The cast ties seeds to the numbering of
    // WindowKind, so reordering its enumerators would change the plants.
    const auto drawn = static_cast<WindowKind>(std::uniform_int_distribution<int>(0, 2)(rng));
    t.window = variant < 3 ? drawn : variant == 3 ? WindowKind::moving_start : WindowKind::faint_output;
    draw_window(rng, t, f);
    return t;
}

TrialPlant chain_plant(unsigned seed) {
    std::mt19937 rng(seed);
    TrialPlant t{};
    t.id = std::string(family_name(Family::chain)) + ":" + std::to_string(seed);
    t.family = Family::chain;
    // The kind comes first because the gain's range depends on it.
    t.window = static_cast<WindowKind>(std::uniform_int_distribution<int>(0, 4)(rng));
    sim::Heater& p = t.process;
    p.gain = log_uniform(rng, t.window == WindowKind::faint_output ? FAINT_GAIN_LO : GAIN_LO, GAIN_HI);
    p.lags = chain_lags(rng);
    p.dead_time = p.time_constant() * log_uniform(rng, 0.005, 0.4);
    const StartFactors f = draw_loop(rng, t);
    draw_window(rng, t, f);
    return t;
}

TrialPlant drawn_plant(Family family, unsigned seed) {
    return family == Family::chain ? chain_plant(seed) : first_order_plant(seed);
}

}  // namespace trials
