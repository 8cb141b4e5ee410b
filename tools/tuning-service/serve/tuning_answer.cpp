/*
 * Turns a request body into recommended settings or a worded refusal. The body is parsed and its
 * shape checked first; its window then passes a chain of checks, each returning its own error
 * reply, so that later steps can rely on a readable set point, enough samples, a moving output and
 * a credible model set. That set and the operating point taken from it feed the proposals, the
 * choice among them and the prediction, and the helpers round the figures into the answer's
 * members. Nothing here keeps state between calls.
 */
#include "tuning_answer.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "base/json_read.h"
#include "base/numbers.h"
#include "choose/choice.h"
#include "design/proposals.h"
#include "explain/choice_text.h"
#include "identify/controller_output.h"
#include "identify/model_set.h"
#include "identify/sampled_ripple.h"
#include "picture_members.h"
#include "predict/prediction.h"
#include "predict/window_picture.h"
#include "rounded.h"
#include "window/window_samples.h"

namespace tuner {
namespace {

// Only `text` goes into the body; `reason` travels beside it for the log. `records` stays 0 until
// answer_tuning_request() fills it in.
ServiceReply error_reply(int status, const char* reason, std::string text) {
    Map body = Map::object();
    body["error"] = std::move(text);
    return {status, std::move(body), reason};
}

// A member of the document's PID as a register value within [lo, hi].
std::optional<int> register_member(const Map& pid, const char* key, int lo, int hi) {
    const auto it = pid.find(key);
    if (it == pid.end()) return std::nullopt;
    const auto v = _num(*it);
    // Written as a negated range test so that a NaN is refused too. The range is settled before
    // the cast, which would be undefined for a value no int can hold; 30.5 fails the trunc test
    // and counts as missing rather than being cut to 30.
    if (!v || !(*v >= lo && *v <= hi) || std::trunc(*v) != *v) return std::nullopt;
    return static_cast<int>(*v);
}

// `ctl` stands apart from `pid` because it is of use alone: identification and the proposals take
// it even where the other registers are unreadable.
struct CurrentSettings {
    std::optional<int> ctl;
    std::optional<PidParams> pid;
};

CurrentSettings current_settings(const Map& doc) {
    const auto pid = doc.find("PID");
    if (pid == doc.end() || !pid->is_object()) return {};
    CurrentSettings out;
    out.ctl = register_member(*pid, "CTL", 0, 255);
    // P1 starts at 1, unlike the others: a document with P1 = 0 and CTL = 2 yields no `pid` but
    // still a `ctl` of 2.
    const auto p1 = register_member(*pid, "P1", 1, 9999), p2 = register_member(*pid, "P2", 0, 9999),
               rt = register_member(*pid, "RT", 0, 9999);
    if (p1 && p2 && rt && out.ctl) out.pid = PidParams{*p1, *p2, *rt, *out.ctl};
    return out;
}

Map range_member(double low, double high, double scale) {
    return Map::array({rounded(low, scale), rounded(high, scale)});
}

Map lags_member(const ProcessModel& m) {
    Map out = Map::array();
    for (const double lag : m.lags) out.push_back(rounded(lag, 10));
    return out;
}

Map model_members(const ModelSet& set, const Choice& choice) {
    const ProcessModel& n = set.nominal;
    Map out = Map::object();
    out["shape"] = n.shape();
    // The scale sets the decimals kept: a gain of 1.23456 at 1000 goes out as 1.235, a dead time
    // of 12.34 at 10 as 12.3.
    out["gain"] = rounded(n.gain, 1000);
    out["time_constant"] = rounded(n.time_constant(), 10);
    out["lags"] = lags_member(n);
    out["dead_time"] = rounded(n.dead_time, 10);
    out["fit"] = rounded(set.fit, 10000);
    out["rms_error"] = rounded(set.rms_error, 1000);
    out["mv_noise"] = rounded(set.mv_noise, 1000);
    // Lows start at +infinity and highs at -infinity, so the first member sets both ends. This
    // needs a set with at least one member; otherwise the infinities would reach the answer.
    double g[2] = {INFINITY, -INFINITY}, t[2] = {INFINITY, -INFINITY}, d[2] = {INFINITY, -INFINITY};
    Map members = Map::array();
    for (const ProcessModel& m : set.members) {
        g[0] = std::min(g[0], m.gain), g[1] = std::max(g[1], m.gain);
        t[0] = std::min(t[0], m.time_constant()), t[1] = std::max(t[1], m.time_constant());
        d[0] = std::min(d[0], m.dead_time), d[1] = std::max(d[1], m.dead_time);
        members.push_back(Map{{"shape", m.shape()},
                              {"gain", rounded(m.gain, 1000)},
                              {"lags", lags_member(m)},
                              {"dead_time", rounded(m.dead_time, 10)}});
    }
    out["spread"] = Map{{"gain", range_member(g[0], g[1], 1000)},
                        {"time_constant", range_member(t[0], t[1], 10)},
                        {"dead_time", range_member(d[0], d[1], 10)},
                        {"effective_samples", std::round(set.effective_samples)}};
    out["set"] = std::move(members);
    const LoopMargins& m = choice.gate.margins;
    // JSON has no number for infinity, and a margin can be infinite where the loop never reaches
    // the critical point. Such a value goes out as 0, so a 0 here means "not finite" as well as
    // zero.
    const auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
    out["margins"] = Map{{"peak_sensitivity", rounded(finite(m.peak_sensitivity), 100)},
                         {"gain_margin", rounded(finite(m.gain_margin), 100)},
                         {"phase_margin", rounded(m.phase_margin, 10)}};
    out["peak_sensitivity"] = rounded(finite(choice.gate.peak_sensitivity), 100);
    out["overshoot"] = rounded(choice.gate.overshoot, 1000);
    out["choice"] = choice_text(set, choice);
    return out;
}

OperatingPoint operating_point(const ProcessModel& model, const std::vector<Sample>& samples, double sv) {
    OperatingPoint at;
    at.set_point = sv;
    // The size of the change counts, not its direction: from 30 to a set point of 150 the 120
    // degrees become 20, and from 101 down to 100 the 1 degree becomes 5.
    at.step = std::clamp(std::fabs(sv - starting_temperature(samples)), MIN_ROUTINE_STEP, MAX_ROUTINE_STEP);
    // The model at rest solved for its output: with base 25, gain 2.5 and a set point of 150, (150
    // - 25) / 2.5 = 50 %.
    at.rest_output = (sv - model.base) / model.gain;
    // The negated form also sends a NaN, as from 0 / 0, to the fallback.
    if (!(at.rest_output > 0.0 && at.rest_output < 100.0)) {
        // The model cannot tell where the set point is held: the mean output of the
        // window's last quarter, where the loop is nearest rest.
        double sum = 0.0;
        // With 240 samples the mean runs over 180 to 239. Fewer than 4 samples would leave nothing
        // to divide by; answer_window() has already refused windows that short.
        const std::size_t from = samples.size() - samples.size() / 4;
        for (std::size_t k = from; k < samples.size(); ++k) sum += samples[k].mv;
        at.rest_output = std::clamp(sum / static_cast<double>(samples.size() - from), 0.0, 100.0);
    }
    return at;
}

// The answer to a document with a `data` list.
ServiceReply answer_window(const Map& doc, const Map::const_iterator data) {
    const auto sv_member = doc.find("SV");
    const auto sv = sv_member == doc.end() ? std::nullopt : read_reading(*sv_member);
    if (!sv)
        return error_reply(
            200, "no_sv",
            "请求中没有可用的设定值 SV，无法计算偏差，请确认控制器设定值读取正常后重新选择时间范围");

    const std::vector<Sample> samples = usable_samples(*data);
    if (samples.size() < MIN_USABLE_RECORDS)
        return error_reply(200, "too_few_records",
                           "可用的历史数据太少（" + std::to_string(samples.size()) + " 条，至少需要 " +
                               std::to_string(MIN_USABLE_RECORDS) +
                               " 条），请连接控制器多记录一段时间后，选择更长的时间范围再试");
    // Built ahead of the checks because two of them answer with it: the jitter test just below and
    // the verdict on the fitted set.
    const std::string chatter_text =
        "所选时间段内控制器输出在相邻记录之间大幅跳动（多为微分作用或过窄的比例带放大了测量噪声），"
        "无法辨识过程增益，请先将微分时间 rt 设为 0、加大比例带 P1 或 FiL 滤波时间，"
        "稳定运行并改变一次设定值后，再选择该时间段重试";
    // Judged on the recorded output, before any recomputed one replaces it in `seen`.
    if (output_jitter(samples) > MAX_OUTPUT_JITTER)
        return error_reply(200, "chattering_output", chatter_text);
    // The output as the controller gave it, where its law recomputes it finer than its
    // records; such an output tells a move of a fraction of a percent.
    const CurrentSettings current = current_settings(doc);
    const ControllerOutput output = controller_output(samples, current.pid, *sv);
    // A copy for the excitation test alone; `samples` keeps the recorded output, which the fit,
    // the operating point and the pictures are given. `output.output` must hold one value for each
    // sample, in the same order.
    std::vector<Sample> seen = samples;
    for (std::size_t k = 0; k < seen.size(); ++k) seen[k].mv = output.output[k];
    // True where at least half the samples were recomputed: 120 of 240 is enough, 119 is not.
    // Doubling the count avoids the rounding of a halved odd size.
    const bool recomputed = 2 * output.recomputed >= samples.size();
    switch (excitation(seen, recomputed ? MIN_RECOMPUTED_MV_SPAN : MIN_MV_SPAN)) {
        case Excitation::enough:
            break;
        case Excitation::output_still:
            return error_reply(200, "output_still",
                               "所选时间段内温度有变化，但控制器输出的变化不足 2%（记录的输出只精确到 1%），"
                               "无法确定过程增益。请做一次更大的设定值改变，使输出变化超过 2%，"
                               "或选择包含升温过程的时间段后再试");
        case Excitation::none:
            return error_reply(200, "no_excitation",
                               "所选时间段内温度和输出几乎没有变化，无法辨识过程特性，"
                               "请选择包含升温过程或设定值变化的时间段后再试");
    }
    const auto set = identify_sampled(samples, output, current.pid, *sv, current.ctl);
    // No set at all is treated as a poor fit. Only an existing set can therefore be credible, and
    // `*set` may be used freely after the two checks below.
    const ModelVerdict verdict = set ? judge_set(*set) : ModelVerdict::poor_fit;
    if (verdict == ModelVerdict::noisy_output) return error_reply(200, "chattering_output", chatter_text);
    if (verdict != ModelVerdict::credible)
        return error_reply(200, "poor_fit",
                           "所选时间段的数据无法得到可信的过程模型（可能有外部干扰或记录中断），"
                           "请选择一段连续记录、包含升温或设定值变化的时间段后再试");

    const OperatingPoint at = operating_point(set->nominal, samples, *sv);
    const std::vector<Proposal> proposals =
        propose(set->members, at, current.pid, current.ctl, set->rms_error);
    const Choice choice = choose(set->members, at, current.pid, proposals);
    // The outcome `too_wide` takes precedence over `beyond_the_band`, and `no_settings` covers the
    // rest. These words only label the log; what the operator reads comes from refusal_text().
    if (!choice.pid)
        return error_reply(200,
                           choice.outcome == Outcome::too_wide ? "too_wide"
                           : choice.beyond_the_band            ? "beyond_the_band"
                                                               : "no_settings",
                           refusal_text(*set, choice));
    const PidParams& pid = *choice.pid;
    const Deviations dev = deviations(samples, *sv);
    Map answer = Map::object();
    answer["p1"] = pid.p1;
    answer["p2"] = pid.p2;
    answer["rt"] = pid.rt;
    answer["ctl"] = pid.ctl;
    answer["maxpd"] = dev.maxpd;
    answer["maxnd"] = dev.maxnd;
    answer["ad"] = dev.ad;
    answer["model"] = model_members(*set, choice);
    // What the tool shows beside the numbers: how the set explains the window, and what
    // the settings will do.
    const WindowPicture window = window_picture(samples, output, *set);
    // A window without picture points leaves the member out altogether, so a reader of the answer
    // must not count on it.
    if (!window.t.empty()) answer["window_fit"] = window_fit_member(window);
    answer["prediction"] = prediction_member(predict(*set, samples, at, current.pid, pid));
    return {200, std::move(answer), ""};
}

}  // namespace

ServiceReply answer_tuning_request(std::string_view body) {
    const auto parsed = read_json(body, MAX_REQUEST_DEPTH);
    if (!parsed) return error_reply(400, "bad_request", "请求不是有效的 JSON 文档：" + *parsed.error);
    const Map& doc = *parsed.value;
    if (!doc.is_object()) return error_reply(400, "bad_request", "请求必须是一个 JSON 对象");
    const auto data = doc.find("data");
    // The order matters: `data` may be dereferenced only once it is known not to be the end.
    if (data == doc.end() || !data->is_array())
        return error_reply(400, "bad_request", "请求缺少历史数据列表 data");
    // `data` points into `doc`, which belongs to `parsed`; both must outlive this call.
    ServiceReply reply = answer_window(doc, data);
    // Set here so that refusals from answer_window() carry the count too. It is the raw length of
    // the list, unusable elements included, so it can exceed the number named in a too_few_records
    // text.
    reply.records = data->size();
    return reply;
}

}  // namespace tuner
