#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/map.h"
#include "base/result.h"

namespace tuner {

// The tuning service the program posts to, fixed when the program is built
// (http://host:8090/ai/pid).
extern const char* const AI_SERVER_URL;

// Posts build_ai_payload(data_list) as one line of JSON text in UTF-8 to `url`
// (plain http, "Content-Type: application/json" and the body's length) and checks
// the answer with parse_ai_answer. `timeout` bounds the connect and each wait for
// data while sending or reading, not the exchange as a whole. Blocks for the whole
// exchange, so it belongs on a job thread. Never throws: a status outside 200..299
// gives ai_http_error, any failure to connect, send or read gives ai_connect_error,
// and the answer's own failures are those of parse_ai_answer. Nothing is retried.
Result<Map> request_ai_pid(const std::vector<Map>& data_list,
                           std::chrono::seconds timeout = std::chrono::seconds(180),
                           const std::string& url = AI_SERVER_URL);

}  // namespace tuner
