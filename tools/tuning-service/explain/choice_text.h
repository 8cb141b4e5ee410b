#pragma once

#include <string>

#include "choose/choice.h"
#include "identify/model_set.h"

namespace tuner {

// What the operator reads in the answer's model.choice: one sentence on what the window
// showed and how sure it is (the shape, and the gain, dead time and whole lag with the
// range the models it cannot tell apart span), and one on why these settings (or why
// those that run now stand). Not every setting that was tried.
std::string choice_text(const ModelSet& set, const Choice& choice);

// Why there is no answer (nothing passes the gate, or what passes is far slower than
// settings that fail only where the window cannot tell), and what to record instead.
std::string refusal_text(const ModelSet& set, const Choice& choice);

// The ranges the set spans.
struct SetSpan {
    double gain_low, gain_high;  // degC per percent
    double dead_low, dead_high;  // s, the apparent dead time (dead time and all lags but the longest)
    double lag_low, lag_high;    // s, the longest lag
};
SetSpan span_of(const std::vector<ProcessModel>& set);

}  // namespace tuner
