/*
 * Takes one request body through a chain of gates, from JSON parsing through the set point and the
 * usable samples to the model's verdict, and answers at the first one that fails. A body of the
 * wrong shape gets status 400, while a well-formed request whose window supports no settings gets
 * 200 with an error text, so a client must look for the error member as well as at the status. The
 * order matters because later steps rest on earlier ones: the settings are computed from a model
 * already judged credible. No state is kept between calls.
 */
#include "tuning_answer.h"

#include <cmath>
#include <optional>
#include <string>

#include "base/json_read.h"
#include "base/numbers.h"
#include "fopdt_fit.h"
#include "pid_choice.h"

namespace tuner {
namespace {

ServiceReply error_reply(int status, std::string text) {
    Map body = Map::object();
    body["error"] = std::move(text);
    return {status, std::move(body)};
}

// An absent or unusable period gives none instead of refusing the request, since settings can be
// designed without it. Zero is a valid period and stays distinct from none.
std::optional<int> current_ctl(const Map& doc) {
    const auto pid = doc.find("PID");
    if (pid == doc.end() || !pid->is_object()) return std::nullopt;
    const auto ctl = pid->find("CTL");
    if (ctl == pid->end()) return std::nullopt;
    const auto v = _num(*ctl);
    // The range test is negated so that NaN fails it too, and it guards the cast below, which is
    // undefined for a double outside int. 2.5 is refused because truncation changes it.
    if (!v || !(*v >= 0.0 && *v <= 255.0) || std::trunc(*v) != *v) return std::nullopt;
    return static_cast<int>(*v);
}

// Dividing by a power of ten gives the double nearest the decimal, which prints short.
double rounded(double v, double scale) { return std::round(v * scale) / scale; }

// With scale 10 a time constant of 123.456 becomes 1234.56, then 1235, then 123.5.
Map process_members(const Fopdt& model) {
    Map out = Map::object();
    out["gain"] = rounded(model.gain, 1000);
    out["time_constant"] = rounded(model.time_constant, 10);
    out["dead_time"] = rounded(model.dead_time, 10);
    return out;
}

Map fit_members(const Fopdt& model) {
    Map out = process_members(model);
    out["fit"] = rounded(model.fit, 10000);
    out["rms_error"] = rounded(model.rms_error, 1000);
    out["mv_noise"] = rounded(model.mv_noise, 1000);
    return out;
}

}  // namespace

ServiceReply answer_tuning_request(std::string_view body) {
    const auto parsed = read_json(body, MAX_REQUEST_DEPTH);
    if (!parsed) return error_reply(400, "请求不是有效的 JSON 文档：" + *parsed.error);
    const Map& doc = *parsed.value;
    if (!doc.is_object()) return error_reply(400, "请求必须是一个 JSON 对象");
    const auto data = doc.find("data");
    if (data == doc.end() || !data->is_array()) return error_reply(400, "请求缺少历史数据列表 data");

    const auto sv_member = doc.find("SV");
    const auto sv = sv_member == doc.end() ? std::nullopt : read_reading(*sv_member);
    if (!sv)
        return error_reply(
            200, "请求中没有可用的设定值 SV，无法计算偏差，请确认控制器设定值读取正常后重新选择时间范围");

    const std::vector<Sample> samples = usable_samples(*data);
    if (samples.size() < MIN_USABLE_RECORDS)
        return error_reply(200, "可用的历史数据太少（" + std::to_string(samples.size()) + " 条，至少需要 " +
                                    std::to_string(MIN_USABLE_RECORDS) +
                                    " 条），请连接控制器多记录一段时间后，选择更长的时间范围再试");
    if (!has_excitation(samples))
        return error_reply(200,
                           "所选时间段内温度和输出几乎没有变化，无法辨识过程特性，"
                           "请选择包含升温过程或设定值变化的时间段后再试");
    const auto fitted = fit_fopdt(samples);
    // A missing fit counts as poor_fit, so a credible verdict implies that fitted holds a value
    // and the dereferences further down are valid.
    const ModelVerdict verdict = fitted ? judge_model(fitted->best) : ModelVerdict::poor_fit;
    if (verdict == ModelVerdict::noisy_output)
        return error_reply(200,
                           "所选时间段内控制器输出在相邻记录之间大幅跳动（多为微分作用放大了测量噪声），"
                           "无法辨识过程增益，请先将微分时间 rt 设为 0 或加大 FiL 滤波时间，"
                           "稳定运行并改变一次设定值后，再选择该时间段重试");
    if (verdict != ModelVerdict::credible)
        return error_reply(200,
                           "所选时间段的数据无法得到可信的过程模型（可能有外部干扰或记录中断），"
                           "请选择一段连续记录、包含升温或设定值变化的时间段后再试");

    // The settings are designed on the cautious model, but the error passed along is the best
    // fit's, the model that was judged above.
    const PidChoice choice = choose_pid(fitted->cautious, routine_step(samples, *sv),
                                        simc_pid(fitted->cautious, current_ctl(doc)), fitted->best.rms_error);
    const PidParams& pid = choice.pid;
    const Deviations dev = deviations(samples, *sv);
    Map answer = Map::object();
    answer["p1"] = pid.p1;
    answer["p2"] = pid.p2;
    answer["rt"] = pid.rt;
    answer["ctl"] = pid.ctl;
    answer["maxpd"] = dev.maxpd;
    answer["maxnd"] = dev.maxnd;
    answer["ad"] = dev.ad;
    answer["model"] = fit_members(fitted->best);
    answer["model"]["choice"] = choice.why;
    answer["tuned_for"] = process_members(fitted->cautious);
    return {200, std::move(answer)};
}

}  // namespace tuner
