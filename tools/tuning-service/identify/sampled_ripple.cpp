#include "sampled_ripple.h"

#include <algorithm>
#include <cmath>

namespace tuner {
namespace {

constexpr double PI = 3.14159265358979323846;

}  // namespace

double sampled_ripple(const ProcessModel& model, int control_period, double output) {
    if (control_period <= 0) return 0.0;
    const double share = std::clamp(output, 0.0, 100.0) / 100.0;
    double bias = 0.0;
    for (int j = 1; j <= RIPPLE_HARMONICS; ++j) {
        // The period's harmonic k runs at k / period Hz: at j Hz where k = j period, which
        // a record once a second sees at the same phase every time.
        const double k = static_cast<double>(j) * control_period;
        double amplitude = 200.0 * std::fabs(std::sin(PI * k * share)) / (PI * k) * model.gain;
        for (const double lag : model.lags) amplitude /= std::hypot(1.0, 2.0 * PI * j * lag);
        bias += amplitude;
    }
    return bias;
}

std::optional<ModelSet> identify_sampled(const std::vector<Sample>& samples, const ControllerOutput& output,
                                         const std::optional<PidParams>& settings, double set_point,
                                         std::optional<int> control_period) {
    auto set = identify(samples, output, control_period);
    if (!set || !settings || output.recomputed == 0) return set;
    // The model of one lag passes the most of a quick ripple of any the window allows.
    const ProcessModel& quick = set->one_lag;
    const double bias = sampled_ripple(quick, settings->ctl, (set_point - quick.base) / quick.gain);
    if (!(bias > PV_RESOLUTION / 2.0)) return set;
    auto again = identify(samples, controller_output(samples, settings, set_point, bias), control_period);
    return again ? again : set;
}

}  // namespace tuner
