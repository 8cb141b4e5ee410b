/*
 * Wraps one blocking request to the tuning service in two signals: a progress text before it and a
 * result map after it.
 */
#include "tuning/ai_job.h"

#include <QString>
#include <cstdint>

#include "bridge/runner.h"

namespace tuner {

void _worker_ai_infer(std::vector<Map> data_list, const std::string& url) {
    const auto count = static_cast<std::int64_t>(data_list.size());
    safe_emit(&Bridge::ai_status, QString::fromStdString("AI 正在计算推理中（已提交 " +
                                                         std::to_string(count) + " 条历史数据到云端）..."));
    auto result = request_ai_pid(data_list, AI_WAIT_TIMEOUT, url);
    Map payload;
    if (result) {
        payload = std::move(*result.value);
        payload["count"] = count;
    } else {
        payload = Map::object();
        // The recommendation map never holds an `error` key, so a receiver can tell the two
        // outcomes apart by that key alone.
        payload["error"] = *result.error;
    }
    safe_emit(&Bridge::ai_result, payload);
}

}  // namespace tuner
