#include "loop_frequency.h"

#include <algorithm>
#include <complex>
#include <vector>

#include "golden_section.h"

namespace tuner {
namespace {

constexpr double PI = 3.14159265358979323846;
using Complex = std::complex<double>;

// The frequency grid, as the angle theta = omega h per controller step: log-spaced
// over GRID_DECADES decades below pi at GRID_PER_DECADE points, where only the loop's
// magnitude is looked at (it has no fast part; the dead time moves only the phase).
// Wherever the magnitude reaches DETAIL_MAGNITUDE the curve is followed in steps that
// turn its phase by at most DETAIL_TURN, so that no crossing of the negative real axis
// is missed, and the nearest approach to -1 is refined by golden section.
constexpr double GRID_DECADES = 9.0;
constexpr int GRID_PER_DECADE = 12;
constexpr double DETAIL_MAGNITUDE = 0.4;
constexpr double DETAIL_TURN = PI / 12.0;
constexpr int NEAREST_REFINEMENTS = 24;

// The loop at one angle: its magnitude, and its phase unwrapped (continuous in theta).
struct LoopPoint {
    double magnitude;
    double phase;
    Complex value() const { return std::polar(magnitude, phase); }
};

class Loop {
  public:
    Loop(const Fopdt& model, const PidParams& pid) {
        const double h = CONTROLLER_STEP;
        kc_ = 1000.0 / std::max(pid.p1, 1);
        integral_ = pid.p2 > 0 ? h / pid.p2 : 0.0;
        derivative_ = pid.rt > 0 ? pid.rt / h : 0.0;
        const double delay = (std::max(0.0, model.dead_time) + std::max(pid.ctl, 0) / 2.0) / h;
        steps_ = std::floor(delay);
        const double fraction = delay - steps_;
        a_ = std::exp(-h / model.time_constant);
        const double rest = std::pow(a_, 1.0 - fraction);
        now_ = model.gain * (1.0 - rest);
        previous_ = model.gain * (rest - a_);
    }

    LoopPoint at(double theta) const {
        const Complex back = std::polar(1.0, -theta);  // z^-1
        const Complex difference = 1.0 - back;
        Complex controller = 1.0 + derivative_ * difference;
        if (integral_ > 0.0) controller += integral_ / difference;
        controller *= kc_;
        const Complex numerator = now_ + previous_ * back;
        const Complex denominator = std::polar(1.0, theta) - a_;
        const double magnitude = std::abs(controller) * std::abs(numerator) / std::abs(denominator);
        // Each factor's phase stays within half a turn, so their sum is continuous:
        // the controller's real part is positive, the numerator's imaginary part never
        // positive and the denominator's never negative.
        const double phase = std::arg(controller) + std::atan2(numerator.imag(), numerator.real()) -
                             std::atan2(denominator.imag(), denominator.real()) - steps_ * theta;
        return {magnitude, phase};
    }

    // How fast the phase can turn per unit of theta, at most: the dead time's steps,
    // and a lag's or controller's turn bounded by the grid's own spacing.
    double steps() const { return steps_; }

  private:
    double kc_, integral_, derivative_, steps_, a_, now_, previous_;
};

// The number of half turns below -pi/2... : which odd multiple of -pi a phase lies past.
double turns_past(double phase) { return std::floor((-phase - PI) / (2.0 * PI)); }

}  // namespace

LoopMargins loop_margins(const Fopdt& model, const PidParams& pid) {
    const Loop loop(model, pid);
    // The coarse grid and the stretches of it where the curve may come near -1.
    const int points = static_cast<int>(GRID_DECADES * GRID_PER_DECADE) + 1;
    std::vector<double> grid(static_cast<std::size_t>(points));
    std::vector<LoopPoint> coarse(grid.size());
    for (int i = 0; i < points; ++i) {
        grid[static_cast<std::size_t>(i)] =
            PI * std::pow(10.0, -GRID_DECADES + static_cast<double>(i) / GRID_PER_DECADE);
        coarse[static_cast<std::size_t>(i)] = loop.at(grid[static_cast<std::size_t>(i)]);
    }

    LoopMargins out;
    double nearest = INFINITY;  // |1 + L|
    double nearest_theta = 0.0, nearest_step = 0.0;
    int net_turns = 0;
    bool crossed = false;
    for (std::size_t i = 0; i + 1 < grid.size(); ++i) {
        const bool detail = std::max(coarse[i].magnitude, coarse[i + 1].magnitude) >= DETAIL_MAGNITUDE;
        // Outside the detail stretches |L| < DETAIL_MAGNITUDE: no crossing beyond -1 and
        // |1 + L| > 1 - DETAIL_MAGNITUDE there; the phase is followed all the same on the
        // coarse grid, for the crossings that set the gain margin.
        const double span = grid[i + 1] - grid[i];
        const int substeps =
            detail ? std::max(1, static_cast<int>(std::ceil(span * (loop.steps() + 1.0) / DETAIL_TURN))) : 1;
        LoopPoint from = coarse[i];
        for (int s = 1; s <= substeps; ++s) {
            const double theta = grid[i] + span * s / substeps;
            const LoopPoint to = s == substeps ? coarse[i + 1] : loop.at(theta);
            const double before = turns_past(from.phase), after = turns_past(to.phase);
            if (before != after) {
                // Crossing an odd multiple of -pi between the two angles; the magnitude
                // there, by interpolation at the crossing's phase.
                const double target = -PI - 2.0 * PI * std::max(before, after);
                const double share = (target - from.phase) / (to.phase - from.phase);
                const double magnitude = from.magnitude + share * (to.magnitude - from.magnitude);
                crossed = true;
                if (magnitude >= 1.0)
                    net_turns += after > before ? 1 : -1;
                else
                    out.gain_margin = std::min(out.gain_margin, 1.0 / magnitude);
            }
            if ((from.magnitude - 1.0) * (to.magnitude - 1.0) <= 0.0 && from.magnitude != to.magnitude) {
                const double share = (1.0 - from.magnitude) / (to.magnitude - from.magnitude);
                const double phase = from.phase + share * (to.phase - from.phase);
                const double margin = std::remainder(phase + PI, 2.0 * PI) * 180.0 / PI;
                out.phase_margin = std::min(out.phase_margin, margin);
            }
            const double distance = std::abs(1.0 + to.value());
            if (distance < nearest) {
                nearest = distance;
                nearest_theta = theta;
                nearest_step = span / substeps;
            }
            from = to;
        }
    }
    if (!crossed) out.gain_margin = INFINITY;
    out.stable = net_turns == 0;
    if (!out.stable) return out;
    const double lo = std::max(grid.front(), nearest_theta - nearest_step);
    const double hi = std::min(PI, nearest_theta + nearest_step);
    nearest = std::min(nearest, golden_section_minimum(lo, hi, NEAREST_REFINEMENTS, [&](double theta) {
                           return std::abs(1.0 + loop.at(theta).value());
                       }));
    out.peak_sensitivity = 1.0 / nearest;
    return out;
}

}  // namespace tuner
