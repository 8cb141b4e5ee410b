#include "tuning/ai_client.h"

#include <httplib.h>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include "base/json_text.h"
#include "tuning/ai_answer.h"
#include "tuning/ai_payload.h"

namespace tuner {

const char* const AI_SERVER_URL = PT_AI_SERVER_URL;

namespace {

// "http://host:port/path" as the client's "http://host:port" and "/path".
std::optional<std::pair<std::string, std::string>> split_url(std::string_view url) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return std::nullopt;
    const auto path_start = url.find('/', scheme_end + 3);
    if (path_start == std::string_view::npos) return std::make_pair(std::string(url), std::string("/"));
    return std::make_pair(std::string(url.substr(0, path_start)), std::string(url.substr(path_start)));
}

std::string describe(httplib::Error error, const std::string& server, std::chrono::seconds timeout) {
    const std::string wait = std::to_string(timeout.count()) + " s";
    std::string what;
    switch (error) {
        case httplib::Error::Connection:
            what = "could not connect";
            break;
        case httplib::Error::ConnectionTimeout:
            what = "no connection within " + wait;
            break;
        case httplib::Error::Read:
            what = "no answer within " + wait + ", or the connection broke";
            break;
        case httplib::Error::Write:
            what = "the request could not be sent";
            break;
        default:
            what = "request failed";
            break;
    }
    return what + " (" + httplib::to_string(error) + ", " + server + ")";
}

}  // namespace

Result<Map> request_ai_pid(const std::vector<Map>& data_list, std::chrono::seconds timeout,
                           const std::string& url) {
    try {
        const auto parts = split_url(url);
        std::optional<httplib::Client> client;
        if (parts) client.emplace(parts->first);
        if (!client || !client->is_valid())
            return Result<Map>::fail(ai_connect_error("invalid server address " + url));
        client->set_connection_timeout(timeout);
        client->set_read_timeout(timeout);
        client->set_write_timeout(timeout);

        const std::string body = write_json(build_ai_payload(data_list));
        const auto res = client->Post(parts->second, body, "application/json");
        if (!res) return Result<Map>::fail(ai_connect_error(describe(res.error(), parts->first, timeout)));
        if (res->status < 200 || res->status > 299)
            return Result<Map>::fail(ai_http_error(res->status, res->reason));
        return parse_ai_answer(res->body);
    } catch (const std::exception& e) {
        return Result<Map>::fail(ai_connect_error(e.what()));
    }
}

}  // namespace tuner
