/*
 * Computes PI register values from one process model in closed form, without simulating the loop;
 * theta sets both the controller gain and the ceiling on the control period.
 */
#include "simc.h"

#include <algorithm>
#include <cmath>

#include "model/loop_simulation.h"

namespace tuner {

PidParams simc_pid(const ProcessModel& model, std::optional<int> current_ctl, double tau_c_per_dead_time) {
    const double lag = *std::max_element(model.lags.begin(), model.lags.end());
    const double theta = apparent_dead_time(model) + 0.5;
    const double tau_c = tau_c_per_dead_time * theta;
    const double kc = lag / (model.gain * (tau_c + theta));  // percent per degC
    const double ti = std::min(lag, INTEGRAL_TIME_CAP * (tau_c + theta));
    const auto clamp_round = [](double v, int lo, int hi) {
        return static_cast<int>(std::clamp(std::round(v), static_cast<double>(lo), static_cast<double>(hi)));
    };
    const int ctl_limit = clamp_round(std::floor(theta / 3.0), 1, 255);
    int ctl = ctl_limit;
    // A current period outside 0 to 255 counts as unknown. With theta 10.5 the limit is 3: 2
    // stays, 20 becomes 3.
    if (current_ctl && *current_ctl >= 0 && *current_ctl <= 255)
        ctl = *current_ctl == 0 ? 0 : std::min(*current_ctl, ctl_limit);
    return {clamp_round(1000.0 / kc, 1, 9999), clamp_round(ti, 1, 9999), 0, ctl};
}

}  // namespace tuner
