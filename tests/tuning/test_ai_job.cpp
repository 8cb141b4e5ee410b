// The tuning job's signals: one progress text, then exactly one result, with the
// record count on success and an error map on failure.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <thread>

#include "base/json_text.h"
#include "bridge/bridge.h"
#include "support/loopback_server.h"
#include "tuning/ai_job.h"

namespace {

using tuner::Map;

// Runs the job on a thread of its own, as run_async would, and waits for it.
void run_job(std::vector<Map> records, const std::string& url) {
    std::thread job(tuner::_worker_ai_infer, std::move(records), url);
    job.join();
}

TEST(AiJob, ReportsProgressThenTheRecommendationWithItsCount) {
    LoopbackServer service;
    service.server.Post("/ai/pid", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"p1": 120, "p2": 30, "rt": 0, "ctl": 2, "maxpd": 1.5, "maxnd": -0.8, "ad": 0.3})",
                        "application/json");
    });
    service.start();
    QSignalSpy status(&tuner::bridge, &tuner::Bridge::ai_status);
    QSignalSpy result(&tuner::bridge, &tuner::Bridge::ai_result);

    run_job(std::vector<Map>(3, Map{{"PV", 25.3}, {"MV", "37%"}}), service.url());

    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.at(0).at(0).toString(),
              QStringLiteral("AI 正在计算推理中（已提交 3 条历史数据到云端）..."));
    ASSERT_EQ(result.count(), 1);
    EXPECT_EQ(
        tuner::write_json(qvariant_cast<Map>(result.at(0).at(0))),
        R"({"p1": 120, "p2": 30, "rt": 0, "ctl": 2, "maxpd": 1.5, "maxnd": -0.8, "ad": 0.3, "count": 3})");
}

TEST(AiJob, ReportsAFailureAsAnErrorMap) {
    const RefusingPort closed;
    QSignalSpy status(&tuner::bridge, &tuner::Bridge::ai_status);
    QSignalSpy result(&tuner::bridge, &tuner::Bridge::ai_result);

    run_job({}, closed.url());

    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.at(0).at(0).toString(),
              QStringLiteral("AI 正在计算推理中（已提交 0 条历史数据到云端）..."));
    ASSERT_EQ(result.count(), 1);
    const Map error = qvariant_cast<Map>(result.at(0).at(0));
    ASSERT_EQ(error.size(), 1u) << error.dump();
    ASSERT_TRUE(error["error"].is_string());
    EXPECT_EQ(error["error"].get<std::string>().rfind("无法连接远程 AI 服务器：", 0), 0u) << error.dump();
}

}  // namespace
