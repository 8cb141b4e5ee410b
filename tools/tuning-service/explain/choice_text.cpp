/*
 * Composes the Chinese text the operator reads, either for a choice that yields settings or for a
 * refusal. Ranges come from span_of over the set's members, single figures from the nominal model.
 * The outcome selects the ending and with it which optional fields are read, so whoever fills a
 * Choice must set candidate and current_gate for the outcomes that use them.
 */
#include "choice_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/loop_simulation.h"

namespace tuner {
namespace {

// Arguments are doubles, so formats need floating conversions; surplus arguments are ignored.
// Output is cut at 95 bytes, and a Chinese character takes three in UTF-8.
std::string format(const char* f, double a, double b = 0.0, double c = 0.0) {
    char buf[96];
    std::snprintf(buf, sizeof buf, f, a, b, c);
    return buf;
}

std::string seconds(double s) { return s < 10.0 ? format("%.1f", s) : format("%.0f", s); }

std::string shape_text(const ProcessModel& m) {
    switch (m.lags.size()) {
        case 1:
            return "一阶惯性加纯滞后";
        case 2:
            return "二阶惯性加纯滞后";
        default:
            return format("%.0f", static_cast<double>(m.lags.size())) + " 阶惯性链加纯滞后";
    }
}

// Exactly equal ends, as in a one-member set, give no bracket.
std::string range(double low, double high) {
    return low == high ? "" : "（" + seconds(low) + "~" + seconds(high) + "）";
}

// Needs at least one lag, since the result of max_element is dereferenced.
double longest_lag(const ProcessModel& m) { return *std::max_element(m.lags.begin(), m.lags.end()); }

}  // namespace

SetSpan span_of(const std::vector<ProcessModel>& set) {
    // Inverted infinities let the first member set both ends of each range; an empty set would
    // leave them infinite.
    SetSpan s{INFINITY, -INFINITY, INFINITY, -INFINITY, INFINITY, -INFINITY};
    for (const ProcessModel& m : set) {
        s.gain_low = std::min(s.gain_low, m.gain), s.gain_high = std::max(s.gain_high, m.gain);
        const double dead = apparent_dead_time(m), lag = longest_lag(m);
        s.dead_low = std::min(s.dead_low, dead), s.dead_high = std::max(s.dead_high, dead);
        s.lag_low = std::min(s.lag_low, lag), s.lag_high = std::max(s.lag_high, lag);
    }
    return s;
}

std::string choice_text(const ModelSet& set, const Choice& choice) {
    const ProcessModel& n = set.nominal;
    const SetSpan s = span_of(set.members);
    std::string text =
        "所选时间段辨识为" + shape_text(n) + "：增益 " + format("%.2f", n.gain) +
        (s.gain_low == s.gain_high ? "" : format("（%.2f~%.2f）", s.gain_low, s.gain_high)) +
        " ℃/%，等效纯滞后 " + seconds(apparent_dead_time(n)) + range(s.dead_low, s.dead_high) +
        " s，主时间常数 " + seconds(longest_lag(n)) + range(s.lag_low, s.lag_high) + " s" +
        format("（括号内为该时间段无法区分的 %.0f 个模型的范围）。", double(set.members.size()));
    // The sensitivity comes from choice.gate, so that gate must belong to the settings the
    // sentence goes on to name.
    const std::string safe = "在所有这些模型上闭环稳定（最大灵敏度不超过 " +
                             format("%.2f", choice.gate.peak_sensitivity) +
                             "）、阶跃与升温超调不超过 5%、负载变化后能恢复";
    switch (choice.outcome) {
        case Outcome::kept:
            return text + "当前参数" + safe + "，" +
                   (choice.candidate ? "新参数" + choice.not_better : std::string("没有更好的参数")) +
                   "，保持不变。";
        case Outcome::replaced:
            return text + "当前参数虽然安全，推荐参数同样" + safe +
                   "，且使设定值阶跃、升温和负载变化的偏差积分合计减少 " +
                   format("%.0f%%", choice.improvement * 100.0) + "，每项都不比当前参数慢。";
        case Outcome::made_safe:
            return text + "当前参数" + choice.current_gate->failure + "；推荐参数（" +
                   choice.candidate->name + "）" + safe + "。";
        case Outcome::proposed:
            return text + "推荐参数（" + choice.candidate->name + "）" + safe + "。";
        // These outcomes get the identification sentence alone; refusal_text explains them.
        case Outcome::too_wide:
        case Outcome::nothing_passes:
            break;
    }
    return text;
}

std::string refusal_text(const ModelSet& set, const Choice& choice) {
    const SetSpan s = span_of(set.members);
    std::string text = "所选时间段不足以确定过程特性：无法区分的过程模型增益在 " +
                       format("%.2f~%.2f", s.gain_low, s.gain_high) + " ℃/%，等效纯滞后在 " +
                       seconds(s.dead_low) + "~" + seconds(s.dead_high) + " s 之间，";
    if (choice.outcome == Outcome::too_wide) {
        // Improvement is negative for slower settings: -2.7 gives floor(3.7), printed as 3, and
        // rounding down keeps "or more" true.
        text += "当前参数在辨识出的过程模型上安全，只" + choice.current_gate->failure +
                "，而在所有这些模型上都安全的参数要比当前参数慢 " +
                format("%.0f", std::floor(1.0 - choice.improvement)) + " 倍以上";
    } else if (choice.beyond_the_band) {
        // Returns its own text, dropping the opening built above and the closing advice, because
        // the remedy here is less heater power or a shorter dead time.
        return "过程增益很大、纯滞后很长：辨识出的过程模型增益 " + format("%.2f", set.nominal.gain) +
               " ℃/%，等效纯滞后 " + seconds(apparent_dead_time(set.nominal)) +
               " s，比例带设到最大（P1 = 9999）时控制器的作用仍然过强，在所选时间段无法排除的过程模型上"
               "达不到足够的稳定裕度。请降低加热功率或缩短纯滞后（例如把温度传感器装得离加热器更近）后再试；"
               "记录一次更大的设定值改变也能缩小模型的范围";
    } else {
        text += "找不到在所有这些模型上都稳定、超调不超过 5% 的 PID 参数";
        // A current_gate present here is taken as failed, its failure phrase completing the
        // clause.
        if (choice.current_gate) text += "，当前参数也" + choice.current_gate->failure;
    }
    return text +
           "。请做一次更大的设定值改变（使输出变化 5% "
           "以上）并记录到温度重新稳定，或选择包含完整升温过程的时间段后再试";
}

}  // namespace tuner
