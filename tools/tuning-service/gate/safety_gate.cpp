#include "safety_gate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/loop_simulation.h"

namespace tuner {
namespace {

std::string number(const char* format, double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// Which model of the set, for the operator: the window's best, or another it cannot rule
// out.
std::string which(std::size_t i) {
    return i == 0 ? "在辨识出的过程模型上" : "在所选时间段无法排除的过程模型上";
}

// Where a run may stop: past twice the largest overshoot any of its changes allows (the
// small step's), so that a run stopped there fails whatever its change.
double stop_for(double share) { return 2.0 * allowed_overshoot(SMALL_STEP, share); }

// The first of a model's runs that fails, as a phrase; empty where none does.
std::string failed_run(const LoopEvents& e, const OperatingPoint& at, double share, double& worst) {
    const auto over = [&](const LoopRun& run, double span, const char* name) -> std::string {
        worst = std::max(worst, run.overshoot);
        const double limit = allowed_overshoot(span, share);
        if (!(run.overshoot > limit)) return "";
        return std::string(name) + "超调 " + number("%.1f%%", run.overshoot * 100.0) + "（上限 " +
               number("%.1f%%", limit * 100.0) + "）";
    };
    std::string why = over(e.step, at.step, "设定值阶跃");
    if (why.empty() && e.small_step) why = over(*e.small_step, SMALL_STEP, "小幅设定值阶跃");
    if (why.empty() && e.heat_up)
        why = over(*e.heat_up, std::max(SMALL_STEP, e.heat_up_span), "从环境温度升温");
    if (why.empty() && e.load && !e.load->settled) why = "负载变化后温度未能恢复";
    return why;
}

}  // namespace

GateResult check_settings(const std::vector<ProcessModel>& set, const PidParams& pid,
                          const OperatingPoint& at) {
    GateResult r;
    for (std::size_t i = 0; i < set.size(); ++i) {
        const LoopMargins m = loop_margins(set[i], pid);
        if (i == 0) r.margins = m;
        r.peak_sensitivity = std::max(r.peak_sensitivity, m.peak_sensitivity);
        if (!m.stable) {
            r.failure = which(i) + "闭环不稳定";
            return r;
        }
        if (!(m.peak_sensitivity <= GATE_MAX_PEAK_SENSITIVITY)) {
            r.failure = which(i) + "稳定裕度不足（最大灵敏度 " + number("%.2f", m.peak_sensitivity) +
                        "，上限 " + number("%.1f", GATE_MAX_PEAK_SENSITIVITY) + "）";
            return r;
        }
    }
    for (std::size_t i = 0; i < set.size(); ++i) {
        const LoopEvents e = run_events(set[i], pid, at, stop_for(GATE_MAX_OVERSHOOT));
        const std::string why = failed_run(e, at, GATE_MAX_OVERSHOOT, r.overshoot);
        if (!why.empty()) {
            r.failure = which(i) + why;
            return r;
        }
    }
    // The on/off ripple's resonance with the dead time, on the nominal model.
    const ProcessModel& nominal = set.front();
    if (ripple_matters(nominal, pid)) {
        const double reach = std::max(pid.ctl / 2.0, GATE_DEAD_TIME_RESOLUTION);
        const double step = pid.ctl / GATE_RIPPLE_STEPS;
        for (double shift = -reach; shift <= reach; shift += step) {
            if (shift == 0.0 || nominal.dead_time + shift < 0.0) continue;
            ProcessModel m = nominal;
            m.dead_time += shift;
            LoopEvents e = run_events(m, pid, at, stop_for(GATE_RIPPLE_OVERSHOOT));
            e.small_step.reset();
            e.load.reset();
            const std::string why = failed_run(e, at, GATE_RIPPLE_OVERSHOOT, r.overshoot);
            if (!why.empty()) {
                r.failure = "纯滞后相差 " + number("%.1f", shift) + " s 时" + why;
                return r;
            }
        }
    }
    r.passed = true;
    return r;
}

}  // namespace tuner
