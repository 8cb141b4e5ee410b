#include "true_loop_margins.h"

#include <algorithm>
#include <complex>

#include "golden_search.h"
#include "true_loop_response.h"

namespace trials {
namespace {

constexpr double PI = 3.14159265358979323846;
// The scan: from LOWEST_ANGLE (far below any loop's crossover: 1e-8 rad/s) to pi in
// steps of COARSE_STEP in log theta, where only the magnitude matters (each factor's
// phase is exact, so no turn is lost between points); wherever |L| reaches
// DETAIL_MAGNITUDE the curve is followed in steps that turn it by at most DETAIL_TURN,
// each factor at most pi per unit of log theta and the delay by its steps, so that no
// crossing of the negative real axis goes unseen. The nearest approach to -1 is then
// refined by golden section.
constexpr double LOWEST_ANGLE = 1e-9;
constexpr double COARSE_STEP = 0.0959;  // ln 10 / 24
constexpr double DETAIL_MAGNITUDE = 0.4;
constexpr double DETAIL_TURN = PI / 16.0;
constexpr int NEAREST_NARROWINGS = 30;
// The scan stops this far short of pi, where the curve meets its mirror image on the
// real axis and the end's own test takes over.
constexpr double END_SHORT = 1e-7;

// How many odd multiples of -pi a phase lies past.
double turns_past(double phase) { return std::floor((-phase - PI) / (2.0 * PI)); }

}  // namespace

TrueMargins true_margins(const sim::Heater& process, const sim::Tuning& tuning) {
    const TrueLoop loop(process, tuning);
    const double end = PI * (1.0 - END_SHORT);
    const double factors = 2.0 * loop.lags() + 2.0;  // each lag's two terms, the controller's two
    int net_turns = 0;
    double nearest = INFINITY, nearest_theta = LOWEST_ANGLE, nearest_ratio = 1.0;
    double theta = LOWEST_ANGLE;
    TrueLoop::Point from = loop.at(theta);
    while (theta < end) {
        const double next = std::min(end, theta * std::exp(COARSE_STEP));
        const TrueLoop::Point coarse = loop.at(next);
        int substeps = 1;
        if (std::max(from.magnitude, coarse.magnitude) >= DETAIL_MAGNITUDE) {
            const double turn = factors * PI * std::log(next / theta) + loop.delay_steps() * (next - theta);
            substeps = std::max(1, static_cast<int>(std::ceil(turn / DETAIL_TURN)));
        }
        const double ratio = std::pow(next / theta, 1.0 / substeps);
        double at = theta;
        for (int s = 1; s <= substeps; ++s) {
            const double previous = at;
            at = s == substeps ? next : at * ratio;
            const TrueLoop::Point to = s == substeps ? coarse : loop.at(at);
            const double before = turns_past(from.phase), after = turns_past(to.phase);
            if (before != after) {
                // Past an odd multiple of -pi between the two points: where, and how far
                // out, by interpolation.
                const double crossed = -PI - 2.0 * PI * std::max(before, after);
                const double share = (crossed - from.phase) / (to.phase - from.phase);
                if (from.magnitude + share * (to.magnitude - from.magnitude) >= 1.0)
                    net_turns += after > before ? 1 : -1;
            }
            const double distance = std::abs(1.0 + to.value());
            if (distance < nearest) {
                nearest = distance;
                nearest_theta = at;
                nearest_ratio = at / previous;
            }
            from = to;
        }
        theta = next;
    }
    TrueMargins out;
    out.stable = net_turns == 0 && !(loop.at(PI).value().real() < -1.0);
    if (!out.stable) return out;
    const double lo = std::max(LOWEST_ANGLE, nearest_theta / nearest_ratio);
    const double hi = std::min(PI, nearest_theta * nearest_ratio);
    nearest = std::min(nearest, golden_minimum(lo, hi, NEAREST_NARROWINGS,
                                               [&](double x) { return std::abs(1.0 + loop.at(x).value()); }));
    out.peak_sensitivity = 1.0 / nearest;
    return out;
}

}  // namespace trials
