#include "choice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "design/robust_pid.h"

namespace tuner {
namespace {

// The integral time at the widest band is found to this factor.
constexpr double INTEGRAL_TOLERANCE = 1.1;

std::string percent_text(double share, int decimals) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.*f%%", decimals, share * 100.0);
    return buf;
}

// The runs of the settings that run now on each model of a set, worked out once.
std::vector<LoopEvents> events_of(const std::vector<ProcessModel>& set, const OperatingPoint& at,
                                  const PidParams& pid) {
    std::vector<LoopEvents> out;
    for (const ProcessModel& m : set) out.push_back(run_events(m, pid, at));
    return out;
}

// Which run of `proposal` is worse than the same run of the settings that run now
// (`current`, their runs on each model of `set`) on some model of the set, as a phrase;
// empty where none is.
std::string worse_anywhere(const std::vector<ProcessModel>& set, const OperatingPoint& at,
                           const PidParams& proposal, const std::vector<LoopEvents>& current) {
    const auto worse = [](const std::optional<LoopRun>& a, const std::optional<LoopRun>& b) {
        return a && b && a->iae > (1.0 + NO_WORSE_TOLERANCE) * b->iae;
    };
    for (std::size_t i = 0; i < set.size(); ++i) {
        const LoopEvents p = run_events(set[i], proposal, at);
        const LoopEvents& c = current[i];
        if (worse(p.step, c.step)) return "设定值阶跃";
        if (worse(p.heat_up, c.heat_up)) return "从环境温度升温";
        if (worse(p.load, c.load)) return "负载变化";
    }
    return "";
}

}  // namespace

Choice choose(const std::vector<ProcessModel>& set, const OperatingPoint& at,
              const std::optional<PidParams>& current, const std::vector<Proposal>& proposals) {
    Choice choice;
    if (current) choice.current_gate = check_settings(set, *current, at);
    const bool current_passes = choice.current_gate && choice.current_gate->passed;
    // The cheapest proposal that passes; settings that run now and pass need no mending.
    std::vector<const Proposal*> order;
    for (const Proposal& p : proposals)
        if (!(p.family == Family::mended && current_passes)) order.push_back(&p);
    std::stable_sort(order.begin(), order.end(),
                     [](const Proposal* a, const Proposal* b) { return a->cost < b->cost; });
    // Where settings run now and fail, a candidate that is slower than they are somewhere
    // on the nominal model gives way to a dearer one that passes and is not.
    const std::vector<ProcessModel> nominal{set.front()};
    const bool mending = current && !current_passes;
    const std::vector<LoopEvents> current_on_nominal =
        mending ? events_of(nominal, at, *current) : std::vector<LoopEvents>{};
    for (const Proposal* p : order) {
        const bool slower = mending && !worse_anywhere(nominal, at, p->pid, current_on_nominal).empty();
        if (choice.candidate && slower) continue;
        GateResult gate = check_settings(set, p->pid, at);
        if (!gate.passed) continue;
        choice.candidate = *p;
        choice.gate = std::move(gate);
        if (!slower) break;
    }

    // The slowest PI the registers hold, where nothing faster passes: its integral time
    // shortened to the shortest the gate passes with the widest band.
    if (choice.candidate && choice.candidate->pid.p1 == SLOWEST_REGISTER &&
        choice.candidate->pid.p2 == SLOWEST_REGISTER) {
        PidParams pid = choice.candidate->pid;
        double passing = SLOWEST_REGISTER, failing = 1.0;
        while (passing / failing > INTEGRAL_TOLERANCE) {
            pid.p2 = static_cast<int>(std::lround(std::sqrt(passing * failing)));
            GateResult gate = check_settings(set, pid, at);
            if (gate.passed) {
                passing = pid.p2;
                choice.gate = std::move(gate);
            } else {
                failing = pid.p2;
            }
        }
        pid.p2 = static_cast<int>(passing);
        choice.candidate->pid = pid;
        choice.candidate->cost = DesignCheck(set, at, pid.ctl).cost(pid);
        if (pid.p2 < SLOWEST_REGISTER) choice.candidate->name = "比例带设到最大、积分时间尽量短的参数";
    }

    if (current_passes) {
        const DesignCheck costs(set, at, current->ctl);
        const double now = costs.cost(*current);
        if (choice.candidate) {
            choice.improvement = 1.0 - choice.candidate->cost / now;
            if (choice.improvement < MIN_IMPROVEMENT) {
                choice.not_better =
                    "只能使偏差积分减少 " +
                    percent_text(std::floor(std::max(0.0, choice.improvement) * 1000.0) / 1000.0, 1) +
                    "，不足 " + percent_text(MIN_IMPROVEMENT, 0);
            } else {
                const std::string worse =
                    worse_anywhere(set, at, choice.candidate->pid, events_of(set, at, *current));
                if (!worse.empty()) choice.not_better = "在可能的过程模型上" + worse + "比当前参数慢";
            }
        }
        if (!choice.candidate || !choice.not_better.empty()) {
            choice.outcome = Outcome::kept;
            choice.pid = current;
            choice.gate = *choice.current_gate;
            return choice;
        }
        choice.outcome = Outcome::replaced;
    } else if (choice.candidate && mending) {
        const DesignCheck costs(set, at, current->ctl);
        choice.improvement = 1.0 - choice.candidate->cost / costs.cost(*current);
        if (choice.improvement < 1.0 - USEFUL_SLOWDOWN && check_settings(nominal, *current, at).passed) {
            choice.outcome = Outcome::too_wide;
            return choice;
        }
        choice.outcome = Outcome::made_safe;
    } else if (choice.candidate) {
        choice.outcome = Outcome::proposed;
    } else {
        choice.outcome = Outcome::nothing_passes;
        const int ctl = proposals.empty() ? (current ? current->ctl : 0) : proposals.front().pid.ctl;
        choice.beyond_the_band =
            !check_settings(set, {SLOWEST_REGISTER, SLOWEST_REGISTER, 0, ctl}, at).passed;
        return choice;
    }
    choice.pid = choice.candidate->pid;
    return choice;
}

}  // namespace tuner
