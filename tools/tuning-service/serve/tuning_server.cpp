#include "tuning_server.h"

#include <httplib.h>
#include <exception>
#include <string>

#include "base/json_text.h"
#include "tuning_answer.h"

namespace tuner {
namespace {

constexpr const char* JSON_TYPE = "application/json; charset=utf-8";

void send(httplib::Response& res, int status, const Map& body) {
    res.status = status;
    res.set_content(write_json(body), JSON_TYPE);
}

std::string refusal(int status) {
    if (status == 413) return "请求过大，最多接受 " + std::to_string(MAX_REQUEST_BYTES >> 20) + " MB";
    return "无法处理的请求（HTTP " + std::to_string(status) + "），请以 POST /ai/pid 提交 JSON 文档";
}

}  // namespace

void install_tuning_routes(httplib::Server& server) {
    server.set_payload_max_length(MAX_REQUEST_BYTES);
    server.Post("/ai/pid", [](const httplib::Request& req, httplib::Response& res) {
        try {
            const ServiceReply reply = answer_tuning_request(req.body);
            send(res, reply.status, reply.body);
        } catch (const std::exception& e) {
            send(res, 500, Map{{"error", std::string("调优服务内部错误：") + e.what()}});
        }
    });
    // Answers the library makes itself (404, 413, ...) get a JSON body too.
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) send(res, res.status, Map{{"error", refusal(res.status)}});
    });
}

}  // namespace tuner
