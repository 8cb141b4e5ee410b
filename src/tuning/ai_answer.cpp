#include "tuning/ai_answer.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "base/json_read.h"
#include "base/numbers.h"
#include "tuning/answer_pictures.h"

namespace tuner {
namespace {

constexpr const char* MISSING_TEXT = "远程 AI 服务器返回结果缺少参数";
constexpr const char* FORMAT_TEXT = "远程 AI 服务器返回参数格式错误";
// A recommendation is a flat map, its pictures three levels deeper; anything nested
// deeper still is not an answer of ours.
constexpr std::size_t MAX_ANSWER_DEPTH = 16;

// The order of both tables is the order of checking, so it also decides which failure is reported
// when several members are bad.
constexpr const char* INTEGER_KEYS[] = {"p1", "p2", "rt", "ctl"};
constexpr const char* DOUBLE_KEYS[] = {"maxpd", "maxnd", "ad"};

// Values a service sends as "no error" next to a result.
bool carries_nothing(const Map& e) {
    if (e.is_null()) return true;
    if (e.is_boolean()) return !e.get<bool>();
    if (e.is_number()) return e.get<double>() == 0.0;
    if (e.is_string()) return e.get_ref<const std::string&>().empty();
    if (e.is_array() || e.is_object()) return e.empty();
    return false;
}

// Cuts the fraction off: 2.9 gives 2 and -2.9 gives -2. None for NaN, an infinity or a value out
// of range, because casting such a double to an integer is undefined behaviour.
std::optional<std::int64_t> truncated(double v) {
    // 2^63 is exact in a double; anything in [-2^63, 2^63) truncates into 64 bits.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(v)) return std::nullopt;
    const double t = std::trunc(v);
    // The bounds differ on purpose: -2^63 itself fits, while 2^63 is one more than the largest
    // 64-bit integer.
    if (t < -limit || t >= limit) return std::nullopt;
    return static_cast<std::int64_t>(t);
}

}  // namespace

std::string ai_connect_error(std::string_view detail) {
    return "无法连接远程 AI 服务器：" + std::string(detail);
}

std::string ai_http_error(int status, std::string_view reason) {
    return "远程 AI 服务器错误：" + std::to_string(status) + " " + std::string(reason);
}

Result<Map> parse_ai_answer(std::string_view body) {
    auto parsed = read_json(body, MAX_ANSWER_DEPTH);
    if (!parsed) return Result<Map>::fail(ai_connect_error(*parsed.error));
    const Map& answer = *parsed.value;
    if (!answer.is_object()) return Result<Map>::fail(FORMAT_TEXT);

    if (const auto it = answer.find("error"); it != answer.end() && !carries_nothing(*it))
        return Result<Map>::fail(it->is_string() ? it->get<std::string>() : FORMAT_TEXT);

    Map out = Map::object();
    for (const char* key : INTEGER_KEYS) {
        const auto it = answer.find(key);
        if (it == answer.end()) return Result<Map>::fail(MISSING_TEXT);
        const auto number = _num(*it);
        const auto value = number ? truncated(*number) : std::nullopt;
        if (!value) return Result<Map>::fail(FORMAT_TEXT);
        out[key] = *value;
    }
    for (const char* key : DOUBLE_KEYS) {
        const auto it = answer.find(key);
        if (it == answer.end()) return Result<Map>::fail(MISSING_TEXT);
        const auto number = _num(*it);
        if (!number) return Result<Map>::fail(FORMAT_TEXT);
        out[key] = *number;
    }
    // The pictures go along only as a whole and only when every part of them is sound:
    // anything amiss leaves the recommendation as it would be without them.
    if (read_answer_pictures(answer)) {
        out["window_fit"] = answer["window_fit"];
        out["prediction"] = answer["prediction"];
    }
    return Result<Map>::ok(std::move(out));
}

}  // namespace tuner
