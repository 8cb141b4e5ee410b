/*
 * Evaluates a sampled PID loop's frequency response one angle at a time. The constructor reduces
 * the settings and the process to per-step coefficients; at() then multiplies the factors'
 * magnitudes and adds their phases. Summing the phases keeps turns beyond pi that the argument of
 * a complex product would lose.
 */
#include "true_loop_response.h"

#include <algorithm>
#include <cmath>

namespace trials {

TrueLoop::TrueLoop(const sim::Heater& process, const sim::Tuning& tuning) {
    const double h = sim::Plant::kStep;
    // The floor of 1 keeps a P1 of 0 from dividing by zero.
    kc_ = 1000.0 / std::max(tuning.p1, 1);
    integral_ = tuning.p2 > 0 ? h / tuning.p2 : 0.0;
    derivative_ = tuning.rt > 0 ? tuning.rt / h : 0.0;
    // The two delays are rounded separately: with a 1 s step, a CTL of 5 s adds lround(2.5) = 3
    // steps.
    delay_steps_ = static_cast<double>(std::lround(process.dead_time / h)) +
                   (tuning.ctl > 0 ? static_cast<double>(std::lround(tuning.ctl / 2.0 / h)) : 0.0);
    for (const double tau : process.lags) {
        Lag lag;
        lag.one_minus = -std::expm1(-h / tau);
        lag.decay = 1.0 - lag.one_minus;
        // The process gain enters with the first lag alone, so it counts once.
        if (lags_.empty()) {
            lag.follow = 0.0;
            lag.numerator_at = process.gain * lag.one_minus;
        } else {
            lag.follow = 1.0 - tau * lag.one_minus / h;
            lag.numerator_at = lag.one_minus - lag.follow;
        }
        lags_.push_back(lag);
    }
}

TrueLoop::Point TrueLoop::at(double theta) const {
    using Complex = std::complex<double>;
    const double sine = std::sin(theta), half = std::sin(theta / 2.0);
    const double versine = 2.0 * half * half;  // 1 - cos theta, without cancellation
    // This is zero at theta = 0, where the integral term would divide by it.
    const Complex difference(versine, sine);   // 1 - z^-1
    Complex controller = 1.0 + derivative_ * difference;
    if (integral_ > 0.0) controller += integral_ / difference;
    // Its real part is 1 + integral / 2 + derivative (1 - cos theta) > 0: within (-pi/2, pi/2).
    double magnitude = kc_ * std::abs(controller);
    double phase = std::atan2(controller.imag(), controller.real()) - delay_steps_ * theta;
    for (const Lag& lag : lags_) {
        // z - a and f z + (1 - a - f) have no negative imaginary part: within [0, pi].
        const Complex denominator(lag.one_minus - versine, sine);
        const Complex numerator(lag.follow * (1.0 - versine) + lag.numerator_at, lag.follow * sine);
        magnitude *= std::abs(numerator) / std::abs(denominator);
        phase += std::atan2(numerator.imag(), numerator.real()) -
                 std::atan2(denominator.imag(), denominator.real());
    }
    return {magnitude, phase};
}

}  // namespace trials
