#include "pid_choice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tuner {
namespace {

std::string percent_text(double share) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.0f%%", share * 100.0);
    return buf;
}

}  // namespace

PidChoice choose_pid(const Fopdt& model, const SetPointStep& routine, const PidParams& start, double noise) {
    PidParams pi_start = start;
    pi_start.rt = 0;
    const PidDesign pi = robust_pid(model, routine, pi_start);
    if (!pi.robust)
        return {pi.pid, "PI（SIMC 规则）：在过程模型上找不到增益和纯滞后偏差 30% 时超调仍不超过 " +
                            percent_text(DESIGN_OVERSHOOT) + " 的设定，按 SIMC 规则给出"};
    const double kc = 1000.0 / std::max(pi.pid.p1, 1);  // percent per degC
    const double jitter_per_second = kc * std::sqrt(2.0) * noise / CONTROLLER_STEP;
    const double rt_cap =
        std::min(model.dead_time / 2.0,
                 jitter_per_second > 0.0 ? MAX_DERIVATIVE_JITTER / jitter_per_second : double{INFINITY});
    const std::string pi_text = "PI（不用微分）：";
    if (!(rt_cap >= 1.0)) {
        const std::string reason = model.dead_time / 2.0 < 1.0
                                       ? "纯滞后很短，微分作用无从改善"
                                       : "测量噪声经微分放大会使输出大幅跳动，即使微分时间为 1 s 也超过 " +
                                             std::to_string(static_cast<int>(MAX_DERIVATIVE_JITTER)) + "%";
        return {pi.pid, pi_text + reason};
    }
    PidDesign best = pi;
    for (const double rt : {rt_cap, rt_cap / 2.0, rt_cap / 4.0}) {
        if (rt < 1.0) break;
        PidParams with_derivative = pi.pid;
        with_derivative.rt = static_cast<int>(std::floor(rt));
        const PidDesign pid = robust_pid(model, routine, with_derivative);
        if (pid.robust && pid.cost < best.cost) best = pid;
    }
    const double gain = 1.0 - best.cost / pi.cost;
    if (best.pid.rt > 0 && gain >= MIN_DERIVATIVE_GAIN)
        return {best.pid, "PID：微分时间 " + std::to_string(best.pid.rt) +
                              " s 使设定值阶跃的偏差积分比最佳 PI 减少 " + percent_text(gain) +
                              "，且测量噪声引起的输出跳动不超过 " +
                              std::to_string(static_cast<int>(MAX_DERIVATIVE_JITTER)) + "%"};
    return {pi.pid, pi_text + "在测量噪声允许的微分时间内，微分作用只能使偏差积分减少 " +
                        percent_text(std::max(0.0, gain)) + "，不足 " + percent_text(MIN_DERIVATIVE_GAIN)};
}

}  // namespace tuner
