#include "set_coverage.h"

#include <algorithm>

namespace trials {
namespace {

// The truth reaches COVERAGE_REACH within its dead time and this many times its lags'
// sum (n equal lags take about n + 3 sqrt(n) + 2 of theirs).
constexpr double LONGEST_REACH = 20.0;

}  // namespace

Coverage coverage(const std::vector<sim::Heater>& set, const sim::Heater& truth) {
    Coverage out;
    if (set.empty()) return out;
    sim::Process true_process(truth);
    std::vector<sim::Process> models(set.begin(), set.end());
    const auto last = static_cast<long long>((truth.dead_time + LONGEST_REACH * truth.time_constant()) /
                                             sim::Process::kStep);
    const double reach = COVERAGE_REACH * truth.gain;
    out.stray = 0.0;
    for (long long k = 0; k < last; ++k) {
        const double response = true_process.step(1.0) - sim::Process::kAmbient;
        double low = INFINITY, high = -INFINITY;
        for (sim::Process& m : models) {
            const double r = m.step(1.0) - sim::Process::kAmbient;
            low = std::min(low, r);
            high = std::max(high, r);
        }
        out.stray = std::max(out.stray, std::max(low - response, response - high) / truth.gain);
        if (response >= reach) break;
    }
    out.covered = out.stray <= COVERAGE_TOLERANCE;
    return out;
}

}  // namespace trials
