#pragma once

#include <string>
#include <vector>

#include "base/map.h"
#include "tuning/ai_client.h"

namespace tuner {

// The tuning job, run on its own thread (run_async). Emits on bridge.ai_status the
// progress text with the number of records, then exactly one ai_result: the
// recommendation of request_ai_pid plus `count` (the number of records), or the
// error map {"error": text}. Both through safe_emit, so nothing after _stop.
void _worker_ai_infer(std::vector<Map> data_list, const std::string& url = AI_SERVER_URL);

}  // namespace tuner
