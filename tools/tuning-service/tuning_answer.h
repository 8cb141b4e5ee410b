#pragma once

#include <cstddef>
#include <string_view>

#include "base/map.h"

namespace tuner {

// Records a window needs before a model is fitted to it (four minutes at one a second).
inline constexpr std::size_t MIN_USABLE_RECORDS = 240;
// Arrays and objects a request may nest; a request document needs three.
inline constexpr std::size_t MAX_REQUEST_DEPTH = 32;

struct ServiceReply {
    int status;  // HTTP status
    Map body;    // the JSON answer
};

// The tuning service's answer to one request body (the client's request document).
//   400 {"error"}  the body is not a JSON object with a `data` list
//   200 {"error"}  the window cannot support a recommendation: no readable SV, too few
//                  usable records, no excitation, no credible model; the text tells the
//                  operator what to do
//   200 {"error"}  the recorded output jumps too much from second to second to tell the
//                  process gain (see judge_model)
//   200 {p1, p2, rt, ctl, maxpd, maxnd, ad,
//        model: {gain, time_constant, dead_time, fit, rms_error, mv_noise, choice},
//        tuned_for: {gain, time_constant, dead_time}}
//                  model: the best fit and its quality (see Fopdt), and in `choice` a
//                  sentence on PI or PID and why (see choose_pid); tuned_for: the model
//                  the settings are made for, the cautious one of fit_fopdt, for the
//                  window's own set-point step (routine_step)
// The current control period comes from the document's PID.CTL when it reads as a
// whole number 0~255. Never throws on any input short of running out of memory.
ServiceReply answer_tuning_request(std::string_view body);

}  // namespace tuner
