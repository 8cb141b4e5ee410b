#pragma once

#include <algorithm>
#include <cmath>

namespace trials {

// The least value of `f` over [lo, hi] by golden-section search, `narrowings` times
// after the first two points; f is taken to fall and then rise there. Every point tried
// goes through f, so that a caller can keep what it found at the best one.
template <typename F>
double golden_minimum(double lo, double hi, int narrowings, const F& f) {
    const double share = (std::sqrt(5.0) - 1.0) / 2.0;  // the golden ratio's inverse
    double left = hi - share * (hi - lo), right = lo + share * (hi - lo);
    double at_left = f(left), at_right = f(right);
    for (int i = 0; i < narrowings; ++i) {
        if (at_left < at_right) {
            hi = right;
            right = left;
            at_right = at_left;
            left = hi - share * (hi - lo);
            at_left = f(left);
        } else {
            lo = left;
            left = right;
            at_left = at_right;
            right = lo + share * (hi - lo);
            at_right = f(right);
        }
    }
    return std::min(at_left, at_right);
}

}  // namespace trials
