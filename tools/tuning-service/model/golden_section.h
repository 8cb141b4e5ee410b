#pragma once

#include <algorithm>
#include <cmath>

namespace tuner {

// The least value of `f` over [a, b] found by golden-section search with `steps`
// narrowings after the first two points: f is taken to fall and then rise there.
// Returns that value; f sees every point tried, so a caller keeps its own best.
template <typename F>
double golden_section_minimum(double a, double b, int steps, const F& f) {
    const double golden = (std::sqrt(5.0) - 1.0) / 2.0;
    double x = b - golden * (b - a), y = a + golden * (b - a);
    double fx = f(x), fy = f(y);
    for (int i = 0; i < steps; ++i) {
        if (fx < fy) {
            b = y, y = x, fy = fx;
            x = b - golden * (b - a);
            fx = f(x);
        } else {
            a = x, x = y, fx = fy;
            y = a + golden * (b - a);
            fy = f(y);
        }
    }
    return std::min(fx, fy);
}

}  // namespace tuner
