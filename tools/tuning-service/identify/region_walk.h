#pragma once

#include <vector>

#include "window_fit.h"

namespace tuner {

// The models of one shape that explain a window about as well as its best: the points
// whose squared error stays within `bound`, found by a hit-and-run walk from `from`
// (which must lie within): along a random direction in the lags (on a log scale), the
// dead time, the ambient (held, the rest found by least squares for each point) and,
// where the window has them, the output's level on its first and last plateaus (within
// PLATEAU_ROUNDING of what the fit took: whole-percent records tell no better) the
// chord through the region is bracketed by doublings and bisection, its two ends kept,
// and the walk goes on from a random point of it. Valleys that bend (a dead time traded
// for a lag, a gain for the ambient) are followed as they go. Deterministic: the walk's
// generator starts from a fixed seed. Costs about WALK_DIRECTIONS x 16 evaluations.
inline constexpr int WALK_DIRECTIONS = 32;
inline constexpr double PLATEAU_ROUNDING = 0.5;
std::vector<FitPoint> walk_region(const WindowFit& fit, const FitPoint& from, double bound);

}  // namespace tuner
