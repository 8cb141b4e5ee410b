#include "loop_frequency.h"

#include <algorithm>
#include <array>
#include <complex>
#include <vector>

#include "chain_steps.h"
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

// The loop at one angle: its value without the whole steps of dead time, and those steps.
class Loop {
  public:
    Loop(const ProcessModel& model, const PidParams& pid)
        : steps_(held_steps(model.lags, std::max(0.0, model.dead_time) + std::max(pid.ctl, 0) / 2.0,
                            CONTROLLER_STEP)),
          gain_(model.gain) {
        const double h = CONTROLLER_STEP;
        kc_ = controller_gain(pid);
        integral_ = pid.p2 > 0 ? h / pid.p2 : 0.0;
        derivative_ = pid.rt > 0 ? pid.rt / h : 0.0;
    }

    // Controller and process at theta, but for z^-delay.
    Complex rational(double theta) const {
        const Complex z = std::polar(1.0, theta), back = 1.0 / z;
        const Complex difference = 1.0 - back;
        Complex controller = 1.0 + derivative_ * difference;
        if (integral_ > 0.0) controller += integral_ / difference;
        controller *= kc_;
        // (z I - decay)^-1 (now + previous z^-1), by forward substitution: the chain's
        // decay is lower triangular.
        std::array<Complex, MAX_LAGS> y{};
        for (std::size_t i = 0; i < steps_.lags; ++i) {
            Complex sum = steps_.now[i] + steps_.previous[i] * back;
            for (std::size_t j = 0; j < i; ++j) sum += steps_.decay[i][j] * y[j];
            y[i] = sum / (z - steps_.decay[i][i]);
        }
        return controller * gain_ * y[steps_.lags - 1];
    }

    // How fast the dead time's steps turn the phase per unit of theta.
    double steps() const { return static_cast<double>(steps_.delay); }

  private:
    HeldSteps steps_;
    double gain_, kc_, integral_, derivative_;
};

// The loop at one angle: its magnitude, and its phase unwrapped (continuous in theta).
struct LoopPoint {
    double magnitude;
    double phase;
    Complex value() const { return std::polar(magnitude, phase); }
};

// Follows the loop along theta, keeping the phase of its rational part continuous:
// each new angle's phase is the last one's plus the turn between them, which is less
// than a quarter turn wherever the angles are close enough; further ones are put in
// between until it is.
class Follower {
  public:
    explicit Follower(const Loop& loop, double theta) : loop_(loop), theta_(theta) {
        value_ = loop.rational(theta);
        phase_ = std::arg(value_);
    }
    LoopPoint to(double theta) {
        const Complex next = loop_.rational(theta);
        const double turn = std::arg(next / value_);
        if (std::fabs(turn) > MAX_TURN && theta - theta_ > 1e-12 * theta) {
            to((theta_ + theta) / 2.0);
            return to(theta);
        }
        phase_ += turn;
        value_ = next;
        theta_ = theta;
        return {std::abs(next), phase_ - loop_.steps() * theta};
    }

  private:
    static constexpr double MAX_TURN = PI / 4.0;
    const Loop& loop_;
    double theta_;
    Complex value_;
    double phase_;
};

// The number of half turns below -pi/2... : which odd multiple of -pi a phase lies past.
double turns_past(double phase) { return std::floor((-phase - PI) / (2.0 * PI)); }

}  // namespace

LoopMargins loop_margins(const ProcessModel& model, const PidParams& pid) {
    const Loop loop(model, pid);
    // The coarse grid, and its magnitudes: the stretches where the curve may come near -1.
    const int points = static_cast<int>(GRID_DECADES * GRID_PER_DECADE) + 1;
    std::vector<double> grid(static_cast<std::size_t>(points)), magnitude(grid.size());
    for (std::size_t i = 0; i < grid.size(); ++i) {
        grid[i] = PI * std::pow(10.0, -GRID_DECADES + static_cast<double>(i) / GRID_PER_DECADE);
        magnitude[i] = std::abs(loop.rational(grid[i]));
    }
    const auto value_at = [&](double theta) {
        return loop.rational(theta) * std::polar(1.0, -loop.steps() * theta);
    };

    LoopMargins out;
    double nearest = INFINITY;  // |1 + L|
    double nearest_theta = 0.0, nearest_step = 0.0;
    int net_turns = 0;
    bool crossed = false;
    Follower follower(loop, grid.front());
    LoopPoint from = follower.to(grid.front());
    for (std::size_t i = 0; i + 1 < grid.size(); ++i) {
        const bool detail = std::max(magnitude[i], magnitude[i + 1]) >= DETAIL_MAGNITUDE;
        // Outside the detail stretches |L| < DETAIL_MAGNITUDE: no crossing beyond -1 and
        // |1 + L| > 1 - DETAIL_MAGNITUDE there; the phase is followed all the same, for
        // the crossings that set the gain margin.
        const double span = grid[i + 1] - grid[i];
        const int substeps =
            detail ? std::max(1, static_cast<int>(std::ceil(span * (loop.steps() + 1.0) / DETAIL_TURN))) : 1;
        for (int s = 1; s <= substeps; ++s) {
            const double theta = s == substeps ? grid[i + 1] : grid[i] + span * s / substeps;
            const LoopPoint to = follower.to(theta);
            const double before = turns_past(from.phase), after = turns_past(to.phase);
            if (before != after) {
                // Crossing an odd multiple of -pi between the two angles; the magnitude
                // there, by interpolation at the crossing's phase.
                const double target = -PI - 2.0 * PI * std::max(before, after);
                const double share = (target - from.phase) / (to.phase - from.phase);
                const double at = from.magnitude + share * (to.magnitude - from.magnitude);
                crossed = true;
                if (at >= 1.0)
                    net_turns += after > before ? 1 : -1;
                else
                    out.gain_margin = std::min(out.gain_margin, 1.0 / at);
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
                           return std::abs(1.0 + value_at(theta));
                       }));
    out.peak_sensitivity = 1.0 / nearest;
    return out;
}

}  // namespace tuner
