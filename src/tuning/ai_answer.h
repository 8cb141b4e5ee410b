#pragma once

#include <string>
#include <string_view>

#include "base/map.h"
#include "base/result.h"

namespace tuner {

// The operator's texts for a failed exchange with the tuning service, built here
// only. `detail` is the library's or the platform's description of the failure.
std::string ai_connect_error(std::string_view detail);
// "远程 AI 服务器错误：{status} {reason}", reason as the status line gave it.
std::string ai_http_error(int status, std::string_view reason);

// Checks the body of a 2xx answer and returns the recommendation map
// {p1, p2, rt, ctl (integers, truncated toward zero, 64-bit), maxpd, maxnd, ad
// (doubles)} in that order, and after them the answer's `window_fit` and
// `prediction` as they came where read_answer_pictures finds both sound; nothing
// else. Pictures that are absent or amiss are left out and fail nothing. Failures,
// first match wins:
//   - not UTF-8, not JSON, nested deeper than a handful of levels: ai_connect_error
//   - a JSON value that is not an object: the format text
//   - an `error` member holding a non-empty text: that text; an `error` that
//     carries nothing (null, false, 0, "", [], {}) is ignored; any other `error`
//     value gives the format text
//   - then per member in the order above: absent gives the missing text, a value
//     that _num cannot read gives the format text; for the four integers also a
//     value that is not finite or whose truncation does not fit 64 bits.
Result<Map> parse_ai_answer(std::string_view body);

}  // namespace tuner
