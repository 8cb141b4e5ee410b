#pragma once

#include <cmath>
#include <string>
#include <vector>

namespace tuner {

// A heater as the service models it: the output, less any load, passes a dead time and
// then a chain of lags, around the ambient `base`:
//   dx1/dt = (gain (u(t - dead_time) - load) - x1) / lag1,  dxi/dt = (x(i-1) - xi) / lagi,
//   PV = base + xn.
// Models are named by their shape: P1D one lag and a dead time, P2D two lags and a
// dead time, and so on.
inline constexpr std::size_t MAX_LAGS = 4;
struct ProcessModel {
    double gain = 0.0;         // degC per percent
    std::vector<double> lags;  // s, 1..MAX_LAGS of them, each above zero
    double dead_time = 0.0;    // s
    double base = NAN;         // degC, where PV rests with no output (the ambient); NaN when unknown

    double time_constant() const;  // the lags' sum, s: how long the chain takes on average
    std::string shape() const;     // "P1D", "P2D", ...
};
ProcessModel first_order(double gain, double time_constant, double dead_time, double base = NAN);

// Controller parameters in register units: p1 proportional band (0.1 degC), p2 integral
// time (s, 0 = off), rt derivative time (s, 0 = off), ctl control period (s, 0 = continuous).
struct PidParams {
    int p1, p2, rt, ctl;
    bool operator==(const PidParams& o) const {
        return p1 == o.p1 && p2 == o.p2 && rt == o.rt && ctl == o.ctl;
    }
    bool operator!=(const PidParams& o) const { return !(*this == o); }
};
// Percent of output per degC of error: 100 % across a band of p1 tenths of a degree.
double controller_gain(const PidParams& pid);

// The controller computes its output every CONTROLLER_STEP seconds from the PV it
// measures then, and holds it until the next computation.
inline constexpr double CONTROLLER_STEP = 0.1;

}  // namespace tuner
