#include "process_model.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sim {

double Heater::time_constant() const {
    double sum = 0.0;
    for (const double tau : lags) sum += tau;
    return sum;
}

Heater first_order(double gain, double time_constant, double dead_time) {
    return {gain, {time_constant}, dead_time};
}

const std::array<Preset, 3>& presets() {
    static const std::array<Preset, 3> all{{
        {"oven", first_order(3.0, 300.0, 20.0), 30, 60, 0, 2},
        {"hotplate", first_order(1.5, 90.0, 6.0), 300, 900, 0, 1},
        {"furnace", first_order(8.0, 1200.0, 60.0), 50, 200, 30, 10},
    }};
    return all;
}

const Preset* find_preset(std::string_view name) {
    for (const auto& p : presets())
        if (name == p.name) return &p;
    return nullptr;
}

Process::Process(const Heater& heater)
    : gain_(heater.gain),
      state_(heater.lags.size(), 0.0),
      line_(static_cast<std::size_t>(std::lround(heater.dead_time / kStep)), 0.0) {
    for (const double tau : heater.lags) {
        const double decay = std::exp(-kStep / tau);
        decay_.push_back(decay);
        follow_.push_back(1.0 - tau * (1.0 - decay) / kStep);
    }
}

double Process::step(double applied) {
    double u = applied;
    if (!line_.empty()) {
        std::swap(u, line_[slot_]);
        slot_ = slot_ + 1 == line_.size() ? 0 : slot_ + 1;
    }
    advance_lags(state_, u);
    return pv();
}

void Process::advance_lags(std::vector<double>& x, double heat) const {
    // Over the step a lag driven by v(s) = v0 + (v1 - v0) s / h ends at
    // decay x + (1 - decay) v0 + follow (v1 - v0).
    double from = gain_ * (heat - load), to = from;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double before = x[i];
        x[i] = decay_[i] * before + (1.0 - decay_[i]) * from + follow_[i] * (to - from);
        from = before;
        to = x[i];
    }
}

void Process::rest_at(double pv, double applied) {
    std::fill(state_.begin(), state_.end(), pv - kAmbient);
    std::fill(line_.begin(), line_.end(), applied);
}

void Process::rest_under(const std::vector<double>& pattern, std::size_t next) {
    const std::size_t period = pattern.size(), delay = line_.size(), n = state_.size();
    if (period == 0) return;
    // The heat that leaves the dead time at the i-th step from now went in `delay` steps
    // before it.
    const auto arriving = [&](std::size_t i) {
        return pattern[(next + i + period * (delay / period + 1) - delay) % period];
    };
    for (std::size_t i = 0; i < delay; ++i) line_[(slot_ + i) % delay] = arriving(i);
    // One period is linear in the states: x -> M x + c. The ripple's states solve
    // (I - M) x = c; M is lower triangular (each lag feeds only the next).
    std::vector<double> c(n, 0.0);
    for (std::size_t i = 0; i < period; ++i) advance_lags(c, arriving(i));
    std::vector<std::vector<double>> m(n, std::vector<double>(n, 0.0));
    for (std::size_t j = 0; j < n; ++j) {
        std::vector<double> x(n, 0.0);
        x[j] = 1.0;
        for (std::size_t i = 0; i < period; ++i) advance_lags(x, load);  // no heat but the load's own
        for (std::size_t r = 0; r < n; ++r) m[r][j] = x[r];
    }
    for (std::size_t r = 0; r < n; ++r) {
        double sum = c[r];
        for (std::size_t j = 0; j < r; ++j) sum += m[r][j] * state_[j];
        state_[r] = sum / (1.0 - m[r][r]);
    }
}

Plant::Plant(const Heater& heater, unsigned noise_seed, double noise)
    : heater_(heater), process_(heater), rng_(noise_seed), noise_(noise) {}

Plant::Plant(const Preset& preset, unsigned noise_seed, double noise)
    : Plant(preset.heater, noise_seed, noise) {
    tuning.p1 = preset.p1;
    tuning.p2 = preset.p2;
    tuning.rt = preset.rt;
    tuning.ctl = preset.ctl;
}

double Plant::applied_output() {
    if (tuning.ctl <= 0) return mv_out_;
    const long long period_steps = std::llround(tuning.ctl / kStep);
    const auto position = static_cast<std::size_t>(steps_ % period_steps);
    if (position == 0) period_output_ = mv_out_;
    return heat_at(position, period_output_);
}

double Plant::heat_at(std::size_t position, double output) const {
    // Time-proportioning: fully on for the first MV % of each control period, MV as it
    // was when the period began, off for the rest. The steps tile each period, and the
    // heater gets the share of the coming step that falls in the on stretch, so that a
    // period delivers exactly MV % of full power and not MV rounded up to whole steps.
    const double on = tuning.ctl * output / 100.0;
    const double from = static_cast<double>(position) * kStep;
    return 100.0 * std::clamp((on - from) / kStep, 0.0, 1.0);
}

void Plant::step() {
    // Process: the heater sees the output of L seconds ago.
    const double pv = process_.step(applied_output());
    ++steps_;

    // Measurement: noise, then the FiL filter.
    // Uniform within +-noise_, from one draw of the generator (the simulation's costliest part).
    const double raw = pv + noise_ * (static_cast<double>(rng_()) * (2.0 / 4294967296.0) - 1.0);
    if (tuning.fil > 0) {
        measured_ += (raw - measured_) * std::min(1.0, kStep / tuning.fil);
    } else {
        measured_ = raw;
    }

    // PID in ISA form; the band is p1 tenths of a degree for 100 % of output.
    const double band = std::max(tuning.p1, 1) / 10.0;
    const double gain = 100.0 / band;
    const double error = sv - measured_;
    const double derivative = tuning.rt > 0 ? tuning.rt * (measured_ - last_measured_) / kStep : 0.0;
    last_measured_ = measured_;
    double candidate_integral = integral_;
    if (tuning.p2 > 0) candidate_integral += error * kStep / tuning.p2;
    const double unclamped = gain * (error + candidate_integral - derivative);
    mv_raw_ = std::clamp(unclamped, 0.0, 100.0);
    // Anti-windup: the integral only moves while the output is not held at a limit
    // in the direction it would push further.
    const bool winding_up = (unclamped > 100.0 && error > 0) || (unclamped < 0.0 && error < 0);
    if (tuning.p2 > 0 && !winding_up) integral_ = candidate_integral;
    if (tuning.p2 == 0) integral_ = 0.0;

    // FiMV output filter, in tenths of a second; 1 means none.
    if (tuning.fimv > 1) {
        mv_out_ += (mv_raw_ - mv_out_) * std::min(1.0, kStep / (tuning.fimv / 10.0));
    } else {
        mv_out_ = mv_raw_;
    }
}

void Plant::settle_at(double set_point) {
    sv = set_point;
    measured_ = last_measured_ = set_point;
    const double held = std::clamp((set_point - kAmbient) / heater_.gain + process_.load, 0.0, 100.0);
    mv_raw_ = mv_out_ = period_output_ = held;
    process_.rest_at(set_point, held);
    if (tuning.ctl > 0) {
        std::vector<double> pattern(static_cast<std::size_t>(std::llround(tuning.ctl / kStep)));
        for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = heat_at(i, held);
        process_.rest_under(pattern,
                            static_cast<std::size_t>(steps_ % static_cast<long long>(pattern.size())));
    }
    integral_ = held * std::max(tuning.p1, 1) / 1000.0;
}

void Plant::advance(double seconds) {
    carry_ += seconds;
    while (carry_ >= kStep) {
        step();
        carry_ -= kStep;
    }
}

}  // namespace sim
