#pragma once

#include <cmath>

namespace tuner {

// `v` to the nearest multiple of 1 / `scale` (a power of ten): dividing by it gives the
// double nearest the decimal, which prints short.
inline double rounded(double v, double scale) { return std::round(v * scale) / scale; }

}  // namespace tuner
