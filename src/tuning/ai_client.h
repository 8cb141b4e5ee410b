#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "base/map.h"
#include "base/result.h"
#include "tuning/answer_pictures.h"

namespace tuner {

// The tuning service the program posts to, fixed when the program is built
// (http://host:8090/ai/pid).
extern const char* const AI_SERVER_URL;

// How long the exchange may wait for the connection and for each piece of data.
inline constexpr std::chrono::seconds AI_WAIT_TIMEOUT{180};
// How long the whole exchange may take: a full wait for the connection, one for the
// service to compute, one for the rest. A server that drips its answer would
// otherwise hold the tuning job, and the AI button, for ever.
inline constexpr std::chrono::seconds AI_EXCHANGE_DEADLINE{3 * AI_WAIT_TIMEOUT};
// The most of an answer the client reads. A recommendation is about 100 bytes and the
// reference service's model a few KiB: 64 KiB leaves a service room for any
// diagnostics it adds. The pictures add at most MAX_PICTURE_CURVES curves of
// MAX_PICTURE_POINTS numbers, each with its separator within MAX_PICTURE_NUMBER_BYTES
// even at a double's full precision ("-2.2250738585072014e-308, "), so that a service
// which does not round them loses no recommendation to the cap; the whole in whole KiB
// (293 KiB), which still keeps a hostile answer from taking memory.
inline constexpr std::size_t MAX_PICTURE_NUMBER_BYTES = 26;
inline constexpr std::size_t MAX_AI_ANSWER_BYTES =
    (64 * 1024 + MAX_PICTURE_CURVES * MAX_PICTURE_POINTS * MAX_PICTURE_NUMBER_BYTES + 1023) / 1024 * 1024;
// Status line and headers. Servers send a few hundred bytes of them, and a proxy
// such as nginx refuses an upstream header block beyond 4 or 8 KiB by default.
inline constexpr std::size_t MAX_AI_HEADER_BYTES = 32 * 1024;

// Posts build_ai_payload(data_list) as one line of JSON text in UTF-8 to `url`
// (plain http, "Content-Type: application/json" and the body's length) and checks
// the answer with parse_ai_answer. `timeout` bounds the connect and each wait for
// data while sending or reading; `deadline` the exchange as a whole. Blocks for the
// whole exchange, so it belongs on a job thread. Never throws: a status outside
// 200..299 gives ai_http_error (the body of such an answer is not read); anything
// else that keeps an answer from arriving whole gives ai_connect_error: no
// connection, a broken one, a wait or the deadline running out, an answer beyond
// MAX_AI_HEADER_BYTES or MAX_AI_ANSWER_BYTES, a compressed one. The answer's own
// failures are those of parse_ai_answer. Nothing is retried.
Result<Map> request_ai_pid(const std::vector<Map>& data_list,
                           std::chrono::milliseconds timeout = AI_WAIT_TIMEOUT,
                           const std::string& url = AI_SERVER_URL,
                           std::chrono::milliseconds deadline = AI_EXCHANGE_DEADLINE);

}  // namespace tuner
