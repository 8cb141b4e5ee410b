/*
 * Folds a chain of at least one lag into a first-order model with the same gain and the same sum
 * of lags and dead time.
 */
#include "half_rule.h"

#include <algorithm>
#include <functional>

namespace trials {

sim::Heater half_rule(const sim::Heater& chain) {
    std::vector<double> lags = chain.lags;
    std::sort(lags.begin(), lags.end(), std::greater<>());
    double lag = lags.front(), dead_time = chain.dead_time;
    // Lags of 100, 40 and 10 with a dead time of 5 give 120 and 35.
    for (std::size_t i = 1; i < lags.size(); ++i) {
        lag += i == 1 ? lags[i] / 2.0 : 0.0;
        dead_time += i == 1 ? lags[i] / 2.0 : lags[i];
    }
    return sim::first_order(chain.gain, lag, dead_time);
}

}  // namespace trials
