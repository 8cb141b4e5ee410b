#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/map.h"

namespace tuner {

// Records a window needs before a model is fitted to it (four minutes at one a second).
inline constexpr std::size_t MIN_USABLE_RECORDS = 240;
// Arrays and objects a request may nest; a request document needs three.
inline constexpr std::size_t MAX_REQUEST_DEPTH = 32;

// The set-point change settings are designed and judged on: the window's own change
// (from its first PV_SMOOTHING samples to its set point), within MIN_ROUTINE_STEP and
// MAX_ROUTINE_STEP degC, upwards.
inline constexpr double MIN_ROUTINE_STEP = 5.0;
inline constexpr double MAX_ROUTINE_STEP = 20.0;

struct ServiceReply {
    int status;          // HTTP status
    Map body;            // the JSON answer
    std::string reason;  // why there is no answer, as a word for tools (never sent); empty with one
};

// The tuning service's answer to one request body (the client's request document).
//   400 {"error"}  the body is not a JSON object with a `data` list
//   200 {"error"}  the window cannot support a recommendation: no readable SV, too few
//                  usable records, no excitation, no credible model; or no settings,
//                  the current ones included, pass the safety gate; the text tells the
//                  operator what to do
//   200 {"error"}  the recorded output jumps too much from second to second to tell the
//                  process gain (see judge_model)
//   200 {p1, p2, rt, ctl, maxpd, maxnd, ad,
//        model: {gain, time_constant, dead_time, fit, rms_error, mv_noise,
//                spread: {gain, time_constant, dead_time: [low, high], effective_samples},
//                margins: {peak_sensitivity, gain_margin, phase_margin},
//                overshoot, choice},
//        tuned_for: {gain, time_constant, dead_time: [low, high]}}
//                  model: the best fit, its quality and how well the window pins it
//                  (see ModelSpread), the answer's margins and largest overshoot in the
//                  safety gate, and in `choice` which settings were chosen and why the
//                  others were not (see choose_pid); tuned_for: the span of the models
//                  the design holds on (see design_models). Where the settings that run
//                  now stand, p1..ctl are those.
// The current settings come from the document's PID (P1, P2, RT, CTL, whole numbers
// within the registers' ranges); the current control period alone where the rest is
// missing. Never throws on any input short of running out of memory.
ServiceReply answer_tuning_request(std::string_view body);

}  // namespace tuner
