/*
 * Drives a simulated heater with full or no heat until its oscillation repeats, then turns that
 * swing and period into PI settings. Each call builds its own process, so no state carries over
 * between tests. The tuning rules need a test with nonzero amplitude, because the gain divides by
 * it.
 */
#include "relay_tune.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sim {
namespace {

constexpr double RELAY_HALF_SWING = 50.0;  // percent
constexpr double PI = 3.14159265358979323846;
// Two periods in a row within this share of each other, in length and in swing,
// make the oscillation steady.
constexpr double STEADY_TOLERANCE = 0.005;

Tuning pi_tuning(double kc, double ti, int ctl) {
    Tuning t;
    // A band of 100 / kc degC is 1000 / kc register units: kc = 20 gives 50, or 5 degC.
    t.p1 = static_cast<int>(std::clamp(std::round(1000.0 / kc), 1.0, 9999.0));
    t.p2 = static_cast<int>(std::clamp(std::round(ti), 1.0, 9999.0));
    t.rt = 0;
    t.ctl = ctl;
    return t;
}

}  // namespace

std::optional<RelayTest> relay_test(const Heater& heater, double set_point) {
    Process process(heater);
    const double held = std::clamp((set_point - Process::kAmbient) / heater.gain, 0.0, 100.0);
    process.rest_at(set_point, held);
    const auto max_steps = static_cast<long long>(RELAY_MAX_SECONDS / Process::kStep);
    bool on = false;
    double low = process.pv(), high = process.pv();
    std::vector<RelayTest> periods;
    long long last_on = -1;
    for (long long k = 0; k < max_steps; ++k) {
        const bool now_on = process.pv() < set_point;
        if (now_on && !on) {
            // The first switch-on only opens a period; the next one closes it.
            if (last_on >= 0) {
                periods.push_back({(high - low) / 2.0, static_cast<double>(k - last_on) * Process::kStep});
                const std::size_t n = periods.size();
                const auto close = [](double a, double b) {
                    return std::fabs(a - b) <= STEADY_TOLERANCE * b;
                };
                // With three periods the last two are compared, so the first, still shaped by the
                // start from rest, never counts. Zero swings would also agree, hence the amplitude
                // check.
                if (n >= 3 && close(periods[n - 1].period, periods[n - 2].period) &&
                    close(periods[n - 1].amplitude, periods[n - 2].amplitude) &&
                    periods[n - 1].amplitude > 0.0)
                    return periods.back();
                if (static_cast<int>(n) >= RELAY_MAX_PERIODS) return std::nullopt;
            }
            last_on = k;
            low = high = process.pv();
        }
        on = now_on;
        const double pv = process.step(on ? 100.0 : 0.0);
        low = std::min(low, pv);
        high = std::max(high, pv);
    }
    return std::nullopt;
}

double ultimate_gain(const RelayTest& test) { return 4.0 * RELAY_HALF_SWING / (PI * test.amplitude); }

// Amplitude 2 and period 120 give a gain near 31.8, so p1 = 70 and p2 = 100.
Tuning ziegler_nichols_pi(const RelayTest& test, int ctl) {
    return pi_tuning(0.45 * ultimate_gain(test), test.period / 1.2, ctl);
}

Tuning tyreus_luyben_pi(const RelayTest& test, int ctl) {
    return pi_tuning(ultimate_gain(test) / 3.2, 2.2 * test.period, ctl);
}

}  // namespace sim
