/*
 * Lays a recorded window beside what a set of models makes of it, as curves on one time axis. The
 * models' responses are folded into a band, point by point, and every curve is then thinned with
 * one shared list of indices.
 */
#include "window_picture.h"

#include <algorithm>

#include "identify/window_response.h"
#include "picture_points.h"

namespace tuner {

WindowPicture window_picture(const std::vector<Sample>& samples, const ControllerOutput& output,
                             const ModelSet& set) {
    const std::vector<std::vector<double>> curves = window_responses(samples, output, set.members);
    if (curves.empty()) return {};
    const std::size_t n = samples.size();
    // Both edges start as the nominal's curve, so the band can only widen from it and always
    // contains it.
    std::vector<double> t(n), pv(n), low = curves.front(), high = curves.front();
    for (std::size_t k = 0; k < n; ++k) {
        t[k] = static_cast<double>(k);
        pv[k] = samples[k].pv;
        for (const std::vector<double>& c : curves) {
            low[k] = std::min(low[k], c[k]);
            high[k] = std::max(high[k], c[k]);
        }
    }
    // Chosen from all four curves together, so index i means the same moment in each result.
    const std::vector<std::size_t> kept =
        picture_points({&pv, &curves.front(), &low, &high}, n, MAX_PICTURE_POINTS);
    return {at_points(t, kept), at_points(pv, kept), at_points(curves.front(), kept), at_points(low, kept),
            at_points(high, kept)};
}

}  // namespace tuner
