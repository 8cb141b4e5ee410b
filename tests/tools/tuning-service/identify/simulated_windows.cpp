/*
 * Runs a simulated plant into samples paired with its unrounded output, and steps models through
 * time for their unit responses.
 */
#include "simulated_windows.h"

#include <algorithm>
#include <cmath>

#include "model/chain_steps.h"
#include "recorded_window.h"

namespace tuning_test {

SimulatedWindow record(sim::Plant& plant, int seconds, int change_at, double to) {
    SimulatedWindow out;
    const tuner::Map data = sim::record_window(plant, seconds, [&](int s) {
        // The output after second s - 1, the one its record rounds.
        if (s > 0) out.true_output.push_back(plant.mv());
        // Set after the push, so second s - 1's output is read under the old set value.
        if (s == change_at) plant.sv = to;
    });
    // The callback reads each output a second late, so the last is added here.
    out.true_output.push_back(plant.mv());
    out.samples = tuner::usable_samples(data);
    return out;
}

tuner::ProcessModel truth_of(const sim::Heater& heater) {
    return {heater.gain, heater.lags, heater.dead_time, sim::Plant::kAmbient};
}

std::vector<double> step_response(const tuner::ProcessModel& model, const std::vector<double>& times) {
    constexpr double STEP = 0.25;  // s
    const tuner::HeldSteps s = tuner::held_steps(model.lags, model.dead_time, STEP);
    // State and k carry over between times, so `times` must ascend.
    tuner::Column x{};
    std::vector<double> out;
    long long k = 0;
    for (const double t : times) {
        // Stops at the first grid point not before t: 0.3 s takes two steps, to 0.5 s.
        for (; static_cast<double>(k) * STEP < t - 1e-9; ++k) {
            tuner::Column in{};
            // With a delay of 4, now turns on at k = 4, previous at k = 5.
            const double now = k >= static_cast<long long>(s.delay) ? 1.0 : 0.0;
            const double previous = k >= static_cast<long long>(s.delay) + 1 ? 1.0 : 0.0;
            for (std::size_t i = 0; i < s.lags; ++i) in[i] = s.now[i] * now + s.previous[i] * previous;
            tuner::advance(s.lags, s.decay, x, in);
        }
        out.push_back(model.gain * x[s.lags - 1]);
    }
    return out;
}

}  // namespace tuning_test
