/*
 * Runs one exchange with the tuning service on the calling thread: builds the payload, posts it
 * and hands a 2xx body to parse_ai_answer. Each stage returns at once on failure, so the caller
 * gets either a checked map or one text.
 */
#include "tuning/ai_client.h"

#include <exception>

#include "base/json_text.h"
#include "tuning/ai_answer.h"
#include "tuning/ai_payload.h"
#include "tuning/http_post.h"

namespace tuner {

const char* const AI_SERVER_URL = PT_AI_SERVER_URL;

Result<Map> request_ai_pid(const std::vector<Map>& data_list, std::chrono::milliseconds timeout,
                           const std::string& url, std::chrono::milliseconds deadline) {
    std::string body;
    try {
        body = write_json(build_ai_payload(data_list));
    } catch (const std::exception& e) {
        return Result<Map>::fail(ai_connect_error(e.what()));
    }
    const auto answer = http_post(url, "application/json", body, HttpWaits{timeout, deadline},
                                  HttpLimits{MAX_AI_HEADER_BYTES, MAX_AI_ANSWER_BYTES});
    if (!answer) return Result<Map>::fail(ai_connect_error(*answer.error));
    // Tested before parsing: the body is left empty outside 2xx, so parsing it would hide the
    // status behind a JSON error.
    if (answer.value->status < 200 || answer.value->status > 299)
        return Result<Map>::fail(ai_http_error(answer.value->status, answer.value->reason));
    return parse_ai_answer(answer.value->body);
}

}  // namespace tuner
