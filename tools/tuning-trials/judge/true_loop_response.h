#pragma once

#include <complex>
#include <vector>

#include "process_model.h"

namespace trials {

// The open loop of PID settings on a process as sim::Plant runs them, in the frequency
// domain: L(z) at z = e^(j theta), theta = omega h the angle per controller step
// h = sim::Plant::kStep, 0 < theta <= pi.
//   The controller computes its output every step from the PV it measures then and holds
//   it for the step (ISA form, derivative on the measurement, so that around the loop
//   all three parts act on PV):
//     C(z) = Kc (1 + (h / Ti) / (1 - z^-1) + (Td / h) (1 - z^-1)),
//     Kc = 1000 / P1 percent per degC, Ti = P2 s (no integral at 0), Td = RT s.
//   The process as the simulator steps it: the dead time in whole steps, the nearest to
//   L; the first lag stepped exactly for its held input, K (1 - a) / (z - a); each later
//   lag for an input that moves in a straight line across the step,
//   (f z + 1 - a - f) / (z - a); a = e^(-h / tau), f = 1 - tau (1 - a) / h.
//   A time-proportioned output of period CTL s counts as CTL / 2 s more dead time (its
//   mean lags the computed output by about that much); its ripple is left out.
// This is the chain's exact response K e^(-j omega L) / prod(1 + j omega tau), a product
// of first-order terms and a delay, with the hold's factor (1 - e^(-j omega h)) /
// (j omega h), as the controller's sampling sees it: the two agree but for the aliasing
// of sampling and the later lags' straight-line stepping, both of which only show
// within a decade of pi / h. Staying with the sampled form keeps the Nyquist curve closed
// at theta = pi, where a large derivative gain can still reach -1.
class TrueLoop {
  public:
    TrueLoop(const sim::Heater& process, const sim::Tuning& tuning);

    // |L| and its phase in radians, continuous in theta (each factor's phase is kept
    // within its own half turn and the delay's is -steps theta).
    struct Point {
        double magnitude;
        double phase;
        std::complex<double> value() const { return std::polar(magnitude, phase); }
    };
    Point at(double theta) const;

    // The dead time with the control period's share, in steps, and the number of lags:
    // how fast the phase can turn with theta.
    double delay_steps() const { return delay_steps_; }
    int lags() const { return static_cast<int>(lags_.size()); }

  private:
    struct Lag {
        double decay;         // a
        double one_minus;     // 1 - a, without cancellation
        double follow;        // f; 0 for the first lag, whose input is held
        double numerator_at;  // 1 - a - f, the numerator's constant; K (1 - a) for the first
    };
    double kc_, integral_, derivative_, delay_steps_;
    std::vector<Lag> lags_;
};

}  // namespace trials
