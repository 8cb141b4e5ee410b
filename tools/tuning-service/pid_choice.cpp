#include "pid_choice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "pid_search.h"

namespace tuner {
namespace {

std::string percent_text(double share) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.0f%%", share * 100.0);
    return buf;
}

std::string settings_text(const PidParams& p) {
    return "P1=" + std::to_string(p.p1) + " P2=" + std::to_string(p.p2) + " RT=" + std::to_string(p.rt) +
           " CTL=" + std::to_string(p.ctl);
}

std::string margins_text(const LoopMargins& m) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "最大灵敏度 %.2f，增益裕度 %.1f，相位裕度 %.0f°", m.peak_sensitivity,
                  m.gain_margin, m.phase_margin);
    return buf;
}

struct Proposal {
    PidParams pid;
    std::string name;
};

// The robust PI, and a PID where the derivative pays; the name says which and why.
Proposal designed(const Fopdt& model, const std::vector<Fopdt>& checked, const DesignChanges& routine,
                  const PidParams& start, double noise, std::string& notes) {
    PidParams pi_start = start;
    pi_start.rt = 0;
    const PidDesign pi = robust_pid(model, checked, routine, pi_start);
    if (!pi.robust) {
        notes +=
            "鲁棒搜索在可能的过程模型上找不到超调不超过 " + percent_text(DESIGN_OVERSHOOT) + " 的 PI 参数。";
        return {start, "SIMC 规则的 PI"};
    }
    const double kc = 1000.0 / std::max(pi.pid.p1, 1);
    // Percent of output per second of derivative time: from the measurement noise,
    // and from the PV's ripple under a time-proportioned output (it climbs at up to
    // gain * 100 % / time constant while the heater is on, and falls while it is off).
    const double noise_jitter = kc * std::sqrt(2.0) * noise / CONTROLLER_STEP;
    const double ripple_jitter = start.ctl > 0 ? kc * model.gain * 100.0 / model.time_constant : 0.0;
    const double jitter_per_second = std::max(noise_jitter, ripple_jitter);
    const double rt_cap =
        std::min(model.dead_time / 2.0,
                 jitter_per_second > 0.0 ? MAX_DERIVATIVE_JITTER / jitter_per_second : double{INFINITY});
    if (!(rt_cap >= 1.0)) {
        const char* reason = model.dead_time / 2.0 < 1.0 ? "纯滞后很短"
                             : noise_jitter >= ripple_jitter
                                 ? "测量噪声经微分放大会使输出大幅跳动"
                                 : "时间比例输出的温度波动经微分放大会使输出大幅跳动";
        return {pi.pid, std::string("鲁棒搜索的 PI（不用微分：") + reason + "）"};
    }
    PidDesign best = pi;
    for (const double rt : {rt_cap, rt_cap / 2.0, rt_cap / 4.0}) {
        if (rt < 1.0) break;
        PidParams with_derivative = pi.pid;
        with_derivative.rt = static_cast<int>(std::floor(rt));
        const PidDesign pid = robust_pid(model, checked, routine, with_derivative);
        if (pid.robust && pid.nominal.iae < best.nominal.iae) best = pid;
    }
    // What the derivative buys shows on the step; the heat-up spends most of its time
    // at full output whatever the settings.
    const double gain = 1.0 - best.nominal.iae / pi.nominal.iae;
    if (best.pid.rt > 0 && gain >= MIN_DERIVATIVE_GAIN)
        return {best.pid, "鲁棒搜索的 PID（微分时间 " + std::to_string(best.pid.rt) +
                              " s 使偏差积分比最佳 PI 减少 " + percent_text(gain) + "）"};
    return {pi.pid, "鲁棒搜索的 PI（微分作用只能使偏差积分减少 " + percent_text(std::max(0.0, gain)) +
                        "，不足 " + percent_text(MIN_DERIVATIVE_GAIN) + "）"};
}

DesignChanges design_changes(const OperatingPoint& at) {
    DesignChanges changes{{at.step, at.rest_output}, std::nullopt};
    if (std::isfinite(at.ambient) && at.set_point > at.ambient + GATE_SMALL_STEP)
        changes.heat_up = SetPointStep{at.set_point - at.ambient, 0.0};
    return changes;
}

struct Passed {
    Proposal proposal;
    GateResult gate;
};

// IAE per degree of the step and of the heat-up on the identified model, added: what
// the design minimises.
double model_cost(const LoopRun& step, const std::optional<LoopRun>& heat_up, const OperatingPoint& at) {
    double cost = step.iae / at.step;
    if (heat_up) cost += heat_up->iae / (at.set_point - at.ambient);
    return cost;
}
double model_cost(const GateResult& gate, const OperatingPoint& at) {
    return model_cost(gate.step, gate.heat_up, at);
}

// Whether `proposal` makes the set-point step no slower than `current` on the
// identified model with its gain or dead time GATE_OFF off either way: a proposal that
// wins only on the model the window happened to give is no reason to change.
bool no_worse_nearby(const Fopdt& model, const PidParams& proposal, const PidParams& current,
                     const OperatingPoint& at) {
    const double up = 1.0 + GATE_OFF, down = 1.0 - GATE_OFF;
    for (const auto& [g, d] : {std::pair{up, 1.0}, {1.0, up}, {down, 1.0}, {1.0, down}}) {
        Fopdt m = model;
        m.gain *= g;
        m.dead_time *= d;
        if (predict(m, proposal, at).step.iae > predict(m, current, at).step.iae) return false;
    }
    return true;
}

}  // namespace

PidChoice choose_pid(const Fopdt& model, const std::vector<Fopdt>& extremes, const OperatingPoint& at,
                     const std::optional<PidParams>& current, std::optional<int> current_ctl, double noise,
                     std::optional<double> recorded_overshoot) {
    std::string notes;
    const std::vector<Fopdt> models = design_models(model, extremes);
    const std::optional<int> ctl = current ? std::optional<int>(current->ctl) : current_ctl;
    const PidParams simc = simc_pid(model, ctl);
    const ModelCheck plausible(model, models, design_changes(at), simc.ctl);
    // Settings that hold on the models the window cannot tell apart (the design's own
    // check, within what an operator accepts) and pass the gate; a note for those
    // that do not.
    const auto try_settings = [&](const Proposal& p) -> std::optional<Passed> {
        if (!plausible.passes(p.pid, GATE_MAX_OVERSHOOT)) {
            notes += p.name + "（" + settings_text(p.pid) + "）在所选时间段无法排除的过程模型上超调超过 " +
                     percent_text(GATE_MAX_OVERSHOOT) + "。";
            return std::nullopt;
        }
        GateResult gate = check_settings(model, p.pid, at);
        if (gate.passed) return Passed{p, std::move(gate)};
        notes += p.name + "（" + settings_text(p.pid) + "）未通过安全检查：" + gate.failure + "。";
        return std::nullopt;
    };
    // The settings as they are, else with a band the first of CAUTIOUS_BANDS times
    // wider that passes, narrowed again by WIDENING_BISECTIONS bisections.
    const auto widened = [&](const Proposal& p) -> std::optional<Passed> {
        if (auto as_is = try_settings(p)) return as_is;
        const auto wider = [&](double f) {
            PidParams q = p.pid;
            q.p1 = static_cast<int>(std::clamp(std::round(q.p1 * f), 1.0, 9999.0));
            return Proposal{q, p.name + "的比例带放宽 " + percent_text(f - 1.0)};
        };
        double failing = 1.0;
        for (const double f : CAUTIOUS_BANDS) {
            std::optional<Passed> passing = try_settings(wider(f));
            if (!passing) {
                failing = f;
                continue;
            }
            double passing_f = f;
            for (int i = 0; i < WIDENING_BISECTIONS; ++i) {
                const double middle = std::sqrt(failing * passing_f);
                if (auto narrower = try_settings(wider(middle))) {
                    passing = std::move(narrower);
                    passing_f = middle;
                } else {
                    failing = middle;
                }
            }
            return passing;
        }
        return std::nullopt;
    };

    std::optional<Passed> passed = widened(designed(model, models, design_changes(at), simc, noise, notes));
    for (const double slow : SLOW_TAU_C) {
        if (passed) break;
        char name[64];
        std::snprintf(name, sizeof name, "SIMC 规则的 PI（闭环时间常数 %.0f 倍纯滞后）", slow);
        passed = try_settings({simc_pid(model, ctl, slow), name});
    }

    std::optional<GateResult> current_gate;
    if (current) current_gate = check_settings(model, *current, at);
    const bool current_passes = current_gate && current_gate->passed;
    if (current && !current_passes) {
        // Settings that fail only a little are often best mended where they stand:
        // the current ones with a wider band, where that does better on the model.
        PidParams near = *current;
        near.p2 = std::max(near.p2, 1);
        near.ctl = simc.ctl;
        const std::optional<Passed> mended = widened({near, "当前参数"});
        if (mended && (!passed || model_cost(mended->gate, at) < model_cost(passed->gate, at)))
            passed = mended;
    }

    PidChoice choice;
    if (!passed) {
        if (current_passes) {
            choice.pid = current;
            choice.current = true;
            choice.gate = *current_gate;
            choice.why =
                notes + "当前参数通过安全检查（" + margins_text(current_gate->margins) + "），保持不变。";
        } else {
            choice.why = notes + (current ? "当前参数也未通过安全检查：" + current_gate->failure + "。" : "");
        }
        return choice;
    }

    const std::string passed_text = passed->proposal.name + "（" + settings_text(passed->proposal.pid) +
                                    "）通过安全检查（" + margins_text(passed->gate.margins) + "）";
    // Settings that run well on the identified model but lack the gate's margins stay
    // too where the proposal is no clear gain: the model is the window's best guess,
    // and the settings' own record in the window, where it has one, is evidence too.
    const bool holds_on_model =
        current && !current_passes && check_settings(model, *current, at, GateScope::on_model).passed;
    const bool holds_in_record = current && !current_passes && !holds_on_model && recorded_overshoot &&
                                 *recorded_overshoot <= GATE_MAX_OVERSHOOT && current_gate->margins.stable &&
                                 current_gate->margins.peak_sensitivity <= GATE_MAX_PEAK_SENSITIVITY;
    const bool current_holds = current_passes || holds_on_model || holds_in_record;
    if (current_holds) {
        const GateResult& now = *current_gate;
        // The gate stops at its first failure; the comparison needs whole runs.
        const LoopPrediction runs_now =
            current_passes ? LoopPrediction{now.step, now.heat_up} : predict(model, *current, at);
        const double cut = 1.0 - passed->gate.step.iae / runs_now.step.iae;
        const bool slower_heat_up =
            passed->gate.heat_up && runs_now.heat_up &&
            passed->gate.heat_up->iae > (1.0 + HEAT_UP_TOLERANCE) * runs_now.heat_up->iae;
        std::string reason;
        if (cut < MIN_IMPROVEMENT)
            reason = "在过程模型上只能使设定值阶跃的偏差积分减少 " + percent_text(std::max(0.0, cut)) +
                     "，不足 " + percent_text(MIN_IMPROVEMENT);
        else if (current_passes && slower_heat_up)
            reason = "在过程模型上从环境温度升温比当前参数慢";
        else if (current_passes && !no_worse_nearby(model, passed->proposal.pid, *current, at))
            reason = "在增益或纯滞后偏差 " + percent_text(GATE_OFF) + " 的过程模型上设定值阶跃比当前参数慢";
        // Settings short of the margins give way to safer ones that do better on the step
        // and the heat-up together, as the design weighs them.
        if (!current_passes && reason.empty()) {
            const double overall =
                1.0 - model_cost(passed->gate, at) / model_cost(runs_now.step, runs_now.heat_up, at);
            if (overall < MIN_IMPROVEMENT)
                reason = "在过程模型上设定值阶跃与升温的偏差积分合计只能减少 " +
                         percent_text(std::max(0.0, overall)) + "，不足 " + percent_text(MIN_IMPROVEMENT);
        }
        if (!reason.empty()) {
            choice.pid = current;
            choice.current = true;
            choice.gate = now;
            choice.why =
                notes + passed_text + "，但" + reason +
                (current_passes
                     ? "：当前参数已经很好（" + margins_text(now.margins) + "），保持不变。"
                     : std::string(holds_on_model ? "：当前参数在辨识出的过程模型上稳定且超调不超过 "
                                                  : "：当前参数在辨识出的过程模型上稳定，所选时间段的记录中"
                                                    "设定值变化超调不超过 ") +
                           percent_text(GATE_MAX_OVERSHOOT) + "（" + margins_text(now.margins) + "），只是" +
                           now.failure + "，保持不变；需要更大的裕度时可写入上述参数。");
            return choice;
        }
        choice.why = notes + passed_text + "，在过程模型上使设定值阶跃的偏差积分比当前参数减少 " +
                     percent_text(cut) + "。" +
                     (current_passes ? "" : "当前参数未通过安全检查：" + now.failure + "。");
    } else {
        choice.why = notes + passed_text + "。" +
                     (current ? "当前参数未通过安全检查：" + current_gate->failure + "。" : "");
    }
    choice.pid = passed->proposal.pid;
    choice.gate = passed->gate;
    return choice;
}

}  // namespace tuner
