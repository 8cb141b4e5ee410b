#pragma once

// Sets of models as identify gives them, and models as text for failure messages.
#include <string>
#include <vector>

#include "model/process_model.h"

namespace tuning_test {

// The model, and the same with its gain and then its times (lags and dead time) a margin
// off either way, as the identify room takes the models it finds.
inline std::vector<tuner::ProcessModel> set_around(const tuner::ProcessModel& m) {
    std::vector<tuner::ProcessModel> set{m};
    for (const double f : {0.9, 1.1}) {
        tuner::ProcessModel g = m;
        g.gain *= f;
        set.push_back(g);
    }
    for (const double f : {0.85, 1.15}) {
        tuner::ProcessModel t = m;
        for (double& lag : t.lags) lag *= f;
        t.dead_time *= f;
        set.push_back(t);
    }
    return set;
}

inline std::string describe(const tuner::ProcessModel& m) {
    std::string out = m.shape() + " K " + std::to_string(m.gain) + " lags";
    for (const double lag : m.lags) out += " " + std::to_string(lag);
    return out + " L " + std::to_string(m.dead_time) + " base " + std::to_string(m.base);
}

}  // namespace tuning_test
