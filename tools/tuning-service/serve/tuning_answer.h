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
    // Elements of the document's `data`, for the service's log (never sent); 0 without one.
    std::size_t records = 0;
};

// The tuning service's answer to one request body (the client's request document), the
// window taken down the road: identify (the set of models it cannot tell apart), design
// (proposals), gate and choose (never worse), predict (the pictures), explain.
//   400 {"error"}  the body is not a JSON object with a `data` list
//   200 {"error"}  the window cannot support a recommendation: no readable SV, too few
//                  usable records, no excitation, an output that chatters, no credible
//                  model; or no settings, the current ones included, pass the gate on
//                  the whole set, or those that pass are far slower than current ones
//                  that fail only where the window cannot tell; the text tells the
//                  operator what to do
//   200 {p1, p2, rt, ctl, maxpd, maxnd, ad,
//        model: {shape, gain, time_constant, lags, dead_time, fit, rms_error, mv_noise,
//                spread: {gain, time_constant, dead_time: [low, high], effective_samples},
//                set: [{shape, gain, lags, dead_time}, ...],
//                margins: {peak_sensitivity, gain_margin, phase_margin},
//                peak_sensitivity, overshoot, choice},
//                  model: the nominal model (the window's best explanation; time_constant
//                  the sum of its lags), its quality, the spread of the set over gain,
//                  whole lag and dead time, the set itself, the answer's margins on the
//                  nominal model, its largest peak sensitivity and overshoot over the set,
//                  and in `choice` what was identified and why these settings. Where the
//                  settings that run now stand, p1..ctl are those.
//        window_fit: {t, pv, model, low, high}, prediction: {step, load, change_at,
//                load_at, t, sv, current, recommended: {pv, low, high, mv, overshoot,
//                settling_time}}}
//                  the pictures the tool shows beside the numbers (picture_members):
//                  the window as the set explains it, and the predicted set-value change
//                  and load of the settings that run now (where known in full and other
//                  than the answer) and of the answer, on the set
// The current settings come from the document's PID (P1, P2, RT, CTL, whole numbers
// within the registers' ranges); the current control period alone where the rest is
// missing. Never throws on any input short of running out of memory.
ServiceReply answer_tuning_request(std::string_view body);

}  // namespace tuner
