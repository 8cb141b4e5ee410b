/*
 * Builds one-lag models and derives summed lag, shape name and proportional gain from stored
 * parameters.
 */
#include "process_model.h"

#include <algorithm>

namespace tuner {

double ProcessModel::time_constant() const {
    double sum = 0.0;
    for (const double lag : lags) sum += lag;
    return sum;
}

std::string ProcessModel::shape() const { return "P" + std::to_string(lags.size()) + "D"; }

ProcessModel first_order(double gain, double time_constant, double dead_time, double base) {
    return {gain, {time_constant}, dead_time, base};
}

// p1 = 50 gives 20 % per degC; anything below 1 counts as 1, so zero never divides.
double controller_gain(const PidParams& pid) { return 1000.0 / std::max(pid.p1, 1); }

}  // namespace tuner
