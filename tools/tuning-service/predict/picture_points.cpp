/*
 * Thins curves that share one time axis to a common list of indices, then reads each curve at
 * those indices, so the thinned curves stay aligned point for point.
 */
#include "picture_points.h"

#include <algorithm>

namespace tuner {

std::vector<std::size_t> picture_points(const std::vector<const std::vector<double>*>& curves,
                                        std::size_t size, std::size_t max_points) {
    std::vector<std::size_t> out;
    if (size <= max_points) {
        for (std::size_t i = 0; i < size; ++i) out.push_back(i);
        return out;
    }
    // A stretch keeps at most 1 + 2 x curves points, so this many stretches always fit.
    const std::size_t per_stretch = 1 + 2 * curves.size();
    if (max_points < 1 + per_stretch) return {0, size - 1};
    // At least 1 here, thanks to the return above; 600 points and 5 curves give 599 / 11 = 54
    // stretches, at most 595 points.
    const std::size_t fewest = (max_points - 1) / per_stretch;
    // Starts finer than the worst case allows, since extremes often coincide; the count shrinks by
    // a tenth until the points fit, at `fewest` at the latest.
    for (std::size_t stretches = std::max(fewest, max_points / 2);;
         stretches = std::max(fewest, stretches * 9 / 10)) {
        out.assign({0, size - 1});
        for (std::size_t s = 0; s < stretches; ++s) {
            const std::size_t begin = s * size / stretches, end = (s + 1) * size / stretches;
            if (begin == end) continue;
            out.push_back(begin);
            for (const std::vector<double>* c : curves) {
                // On a flat stretch these are its first and last index, as ties give the first
                // lowest and last highest.
                const auto [low, high] = std::minmax_element(c->begin() + static_cast<std::ptrdiff_t>(begin),
                                                             c->begin() + static_cast<std::ptrdiff_t>(end));
                out.push_back(static_cast<std::size_t>(low - c->begin()));
                out.push_back(static_cast<std::size_t>(high - c->begin()));
            }
        }
        // unique drops only neighbouring duplicates, so the sort must come first.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        if (out.size() <= max_points) return out;
    }
}

// Indices are not checked: each must be below the curve's size.
std::vector<double> at_points(const std::vector<double>& curve, const std::vector<std::size_t>& points) {
    std::vector<double> out;
    out.reserve(points.size());
    for (const std::size_t i : points) out.push_back(curve[i]);
    return out;
}

}  // namespace tuner
