#include "proposals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "robust_pid.h"
#include "simc.h"

namespace tuner {
namespace {

std::string percent_text(double share) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.0f%%", share * 100.0);
    return buf;
}

PidParams widened(PidParams pid, double factor) {
    pid.p1 = static_cast<int>(std::clamp(std::round(pid.p1 * factor), 1.0, 9999.0));
    return pid;
}

// The robust PI, or a PID where the derivative pays; the name says which and why.
Proposal designed(const DesignCheck& check, const PidParams& start, double noise) {
    const ProcessModel& model = check.nominal();
    PidParams pi_start = start;
    pi_start.rt = 0;
    const PidDesign pi = robust_pid(check, pi_start);
    if (!pi.robust) return {start, Family::designed, "", INFINITY};
    const double kc = controller_gain(pi.pid);
    const double lag = *std::max_element(model.lags.begin(), model.lags.end());
    // Percent of output per second of derivative time: from the measurement noise, and
    // from the PV's ripple under a time-proportioned output (it climbs at up to
    // gain * 100 % / lag while the heater is on, and falls while it is off).
    const double noise_jitter = kc * std::sqrt(2.0) * noise / CONTROLLER_STEP;
    const double ripple_jitter = start.ctl > 0 ? kc * model.gain * 100.0 / lag : 0.0;
    const double jitter_per_second = std::max(noise_jitter, ripple_jitter);
    const double rt_cap =
        std::min(model.dead_time / 2.0,
                 jitter_per_second > 0.0 ? MAX_DERIVATIVE_JITTER / jitter_per_second : double{INFINITY});
    const Proposal plain{pi.pid, Family::designed, "在所有可能的过程模型上设计的 PI 参数", pi.cost};
    if (!(rt_cap >= 1.0)) return plain;
    // A derivative is verified only where, before that, it would cut the verified PI's
    // cost by what it must to be proposed.
    PidDesign best = pi;
    for (const double rt : {rt_cap, rt_cap / 2.0, rt_cap / 4.0}) {
        if (rt < 1.0) break;
        PidParams with_derivative = pi.pid;
        with_derivative.rt = static_cast<int>(std::floor(rt));
        const PidDesign found = robust_pid(check, with_derivative, false);
        // A shorter derivative gains less: where the longest cannot pay, none can.
        if (!found.robust || !(found.cost < std::min(best.cost, pi.cost * (1.0 - MIN_DERIVATIVE_GAIN)))) {
            if (rt == rt_cap) break;
            continue;
        }
        const PidDesign pid = verify(check, found, with_derivative);
        if (pid.robust && pid.cost < best.cost) best = pid;
    }
    const double gain = 1.0 - best.cost / pi.cost;
    if (best.pid.rt > 0 && gain >= MIN_DERIVATIVE_GAIN)
        return {best.pid, Family::designed,
                "在所有可能的过程模型上设计的 PID 参数（微分使偏差积分减少 " + percent_text(gain) + "）",
                best.cost};
    return plain;
}

}  // namespace

std::vector<Proposal> propose(const std::vector<ProcessModel>& set, const OperatingPoint& at,
                              const std::optional<PidParams>& current, std::optional<int> current_ctl,
                              double noise) {
    const ProcessModel& nominal = set.front();
    const std::optional<int> ctl = current ? std::optional<int>(current->ctl) : current_ctl;
    const PidParams simc = simc_pid(nominal, ctl);
    const DesignCheck check(set, at, simc.ctl);
    std::vector<Proposal> out;
    const Proposal best = designed(check, simc, noise);
    if (std::isfinite(best.cost)) {
        out.push_back(best);
        for (const double f : CAUTIOUS_BANDS) {
            const PidParams wider = widened(best.pid, f);
            out.push_back({wider, Family::designed, best.name, check.cost(wider)});
        }
    }
    // Settings not designed here are proposed where the design's own check passes them
    // with its margin.
    for (const double slow : SLOW_TAU_C) {
        const PidParams pid = simc_pid(nominal, ctl, slow);
        if (check.passes(pid, DESIGN_OVERSHOOT))
            out.push_back({pid, Family::slow, "慢速闭环的 SIMC 参数", check.cost(pid)});
    }
    // The slowest PI the registers hold, for a heater too strong behind too long a dead
    // time for any band the controller has to leave margins but this one.
    const PidParams slowest{SLOWEST_REGISTER, SLOWEST_REGISTER, 0, simc.ctl};
    if (check.passes(slowest, DESIGN_OVERSHOOT))
        out.push_back({slowest, Family::slow, "比例带和积分时间都设到最大的参数", check.cost(slowest)});
    if (current) {
        PidParams near = *current;
        near.p2 = std::max(near.p2, 1);
        near.ctl = simc.ctl;
        for (const double f : CAUTIOUS_BANDS) {
            const PidParams wider = widened(near, f);
            if (check.passes(wider, DESIGN_OVERSHOOT))
                out.push_back({wider, Family::mended, "比例带放宽 " + percent_text(f - 1.0) + " 的当前参数",
                               check.cost(wider)});
        }
    }
    // Widening stops at the band's top: keep each setting once.
    std::vector<Proposal> unique;
    for (Proposal& p : out)
        if (std::none_of(unique.begin(), unique.end(), [&](const Proposal& q) { return q.pid == p.pid; }))
            unique.push_back(std::move(p));
    return unique;
}

}  // namespace tuner
