#include "process_model.h"

#include <algorithm>
#include <cmath>

namespace sim {

const std::array<Preset, 3>& presets() {
    static const std::array<Preset, 3> all{{
        {"oven", 3.0, 300.0, 20.0, 30, 60, 0, 2},
        {"hotplate", 1.5, 90.0, 6.0, 300, 900, 0, 1},
        {"furnace", 8.0, 1200.0, 60.0, 50, 200, 30, 10},
    }};
    return all;
}

const Preset* find_preset(std::string_view name) {
    for (const auto& p : presets())
        if (name == p.name) return &p;
    return nullptr;
}

Plant::Plant(const Preset& preset, unsigned noise_seed, double noise)
    : preset_(preset), rng_(noise_seed), noise_(-noise, noise) {
    tuning.p1 = preset.p1;
    tuning.p2 = preset.p2;
    tuning.rt = preset.rt;
    tuning.ctl = preset.ctl;
    const auto delay_steps = static_cast<std::size_t>(std::lround(preset.dead_time / kStep));
    delay_line_.assign(delay_steps, 0.0);
}

double Plant::applied_output() const {
    if (tuning.ctl <= 0) return mv_out_;
    // Time-proportioning: fully on for the first MV % of each control period, off for
    // the rest. The steps tile each period, and the heater gets the share of the coming
    // step that falls in the on stretch, so that a period delivers exactly MV % of full
    // power and not MV rounded up to whole steps.
    const double period = tuning.ctl;
    const double on = period * mv_out_ / 100.0;
    const double from = std::fmod(time(), period);
    return 100.0 * std::clamp((on - from) / kStep, 0.0, 1.0);
}

void Plant::step() {
    // Process: the heater sees the output of L seconds ago.
    delay_line_.push_back(applied_output());
    const double u = delay_line_.front();
    delay_line_.pop_front();
    pv_ += kStep * (preset_.gain * u - (pv_ - kAmbient)) / preset_.time_constant;
    ++steps_;

    // Measurement: noise, then the FiL filter.
    const double raw = pv_ + noise_(rng_);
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
    pv_ = measured_ = last_measured_ = set_point;
    const double held = std::clamp((set_point - kAmbient) / preset_.gain, 0.0, 100.0);
    mv_raw_ = mv_out_ = held;
    std::fill(delay_line_.begin(), delay_line_.end(), held);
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
