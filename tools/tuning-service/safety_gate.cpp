#include "safety_gate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace tuner {
namespace {

std::string number(const char* format, double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::string off_text(double gain_factor, double dead_factor) {
    const auto part = [](const char* what, double f) -> std::string {
        if (f == 1.0) return "";
        return std::string(what) + (f > 1.0 ? "偏大 " : "偏小 ") +
               number("%.0f%%", std::fabs(f - 1.0) * 100.0);
    };
    std::string text = part("增益", gain_factor);
    const std::string dead = part("纯滞后", dead_factor);
    if (!text.empty() && !dead.empty()) text += "、";
    return text + dead;
}

Fopdt off_by(const Fopdt& m, double gain_factor, double dead_factor) {
    Fopdt off = m;
    off.gain *= gain_factor;
    off.dead_time *= dead_factor;
    return off;
}

// The changes judged on a model: the step from rest at the set point, a small step
// where that one met the output's limits, and the heat-up.
enum class Kind { step, small_step, heat_up };
struct Change {
    LoopStart start;
    double to;
    Kind kind;
};

const char* change_name(Kind kind) {
    switch (kind) {
        case Kind::step:
            return "设定值阶跃";
        case Kind::small_step:
            return "小幅设定值阶跃";
        case Kind::heat_up:
            return "从环境温度升温";
    }
    return "";
}

bool reachable(const Fopdt& m, double base, double level) {
    const double output = (level - base) / m.gain;
    return output > 0.0 && output < 100.0;
}

// The step's start on a model that rests at the set point with the operating point's
// output (its own ambient following from that).
std::optional<Change> step_change(const Fopdt& m, const OperatingPoint& at, double size, Kind kind) {
    const double base = at.set_point - m.gain * at.rest_output;
    if (!reachable(m, base, at.set_point + size)) return std::nullopt;
    return Change{{at.set_point, at.rest_output, false}, at.set_point + size, kind};
}

std::optional<Change> heat_up_change(const Fopdt& m, const OperatingPoint& at) {
    if (!std::isfinite(at.ambient) || !(at.set_point > at.ambient + GATE_SMALL_STEP) ||
        !reachable(m, at.ambient, at.set_point))
        return std::nullopt;
    return Change{{at.ambient, 0.0, true}, at.set_point, Kind::heat_up};
}

}  // namespace

LoopPrediction predict(const Fopdt& model, const PidParams& pid, const OperatingPoint& at) {
    Fopdt m = model;
    m.base = at.ambient;
    LoopPrediction out;
    out.step = run_loop(m, pid, {at.set_point, at.rest_output, false}, at.set_point + at.step);
    if (const auto heat = heat_up_change(m, at)) out.heat_up = run_loop(m, pid, heat->start, heat->to);
    return out;
}

GateResult check_settings(const Fopdt& model, const PidParams& pid, const OperatingPoint& at,
                          GateScope scope) {
    GateResult r;
    r.margins = loop_margins(model, pid);
    if (!r.margins.stable) {
        r.failure = "在辨识出的过程模型上闭环不稳定";
        return r;
    }
    if (!(r.margins.peak_sensitivity <= GATE_MAX_PEAK_SENSITIVITY)) {
        r.failure = "稳定裕度不足（最大灵敏度 " + number("%.2f", r.margins.peak_sensitivity) + "，上限 " +
                    number("%.1f", GATE_MAX_PEAK_SENSITIVITY) + "）";
        return r;
    }
    const bool off_models = scope == GateScope::with_margins;
    const double up = 1.0 + GATE_OFF, down = 1.0 - GATE_OFF;
    for (const double g : {up, 1.0, down})
        for (const double d : {up, 1.0, down}) {
            if ((g == 1.0 && d == 1.0) || !off_models) continue;
            const LoopMargins off = loop_margins(off_by(model, g, d), pid);
            if (!off.stable || !(off.peak_sensitivity <= GATE_OFF_MAX_PEAK_SENSITIVITY)) {
                r.failure = off_text(g, d) + "时闭环" + (off.stable ? "接近不稳定" : "不稳定");
                return r;
            }
        }

    // The models the overshoot is judged on: the identified one, its gain or dead time
    // off either way, and for a time-proportioned output its dead time shifted by
    // parts of the control period (the on/off ripple resonates with some dead times).
    struct Judged {
        double gain, dead;  // factors
        double shift;       // seconds added to the dead time
    };
    std::vector<Judged> judged{{1.0, 1.0, 0.0}};
    if (off_models)
        judged.insert(judged.end(), {{up, 1.0, 0.0}, {1.0, up, 0.0}, {down, 1.0, 0.0}, {1.0, down, 0.0}});
    const bool resonant = off_models && pid.ctl > 0 && pid.ctl >= GATE_RIPPLE_SHARE * model.dead_time;
    if (resonant) {
        const double reach = std::max({GATE_OFF * model.dead_time, pid.ctl / 2.0, GATE_DEAD_TIME_RESOLUTION});
        const double step = pid.ctl / GATE_RIPPLE_STEPS;
        for (double shift = -reach; shift <= reach; shift += step)
            if (shift != 0.0 && model.dead_time + shift >= 0.0) judged.push_back({1.0, 1.0, shift});
    }
    for (const auto& [g, d, shift] : judged) {
        Fopdt m = off_by(model, g, d);
        m.dead_time += shift;
        m.base = at.ambient;
        std::vector<Change> changes;
        if (const auto step = step_change(m, at, at.step, Kind::step)) changes.push_back(*step);
        if (const auto heat = heat_up_change(m, at)) changes.push_back(*heat);
        for (std::size_t i = 0; i < changes.size(); ++i) {
            const Change c = changes[i];
            // No overshoot below the resolution PV is shown with counts.
            const double span = std::fabs(c.to - c.start.from);
            const double limit =
                std::max(resonant && c.kind != Kind::small_step ? GATE_RIPPLE_OVERSHOOT : GATE_MAX_OVERSHOOT,
                         GATE_PV_RESOLUTION / span);
            const LoopRun run = run_loop(m, pid, c.start, c.to, limit);
            const bool identified = g == 1.0 && d == 1.0 && shift == 0.0;
            if (identified && c.kind == Kind::step) r.step = run;
            if (identified && c.kind == Kind::heat_up) r.heat_up = run;
            r.overshoot = std::max(r.overshoot, run.overshoot);
            const std::string where = identified     ? "在辨识出的过程模型上"
                                      : shift != 0.0 ? "纯滞后相差 " + number("%.1f", shift) + " s 时"
                                                     : off_text(g, d) + "时";
            if (run.overshoot > limit) {
                r.failure = where + change_name(c.kind) + "超调 " + number("%.1f%%", run.overshoot * 100.0) +
                            "（上限 " + number("%.1f%%", limit * 100.0) + "）";
                return r;
            }
            // A step that met the output's limits may hide the overshoot of a small one.
            if (run.limited && c.kind == Kind::step && at.step > GATE_SMALL_STEP && shift == 0.0)
                if (const auto small = step_change(m, at, GATE_SMALL_STEP, Kind::small_step))
                    changes.push_back(*small);
        }
    }
    r.passed = true;
    return r;
}

}  // namespace tuner
