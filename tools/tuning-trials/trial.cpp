/*
 * Turns one plant into a scored TrialResult. run_trial sends the plant's window to the service in
 * process, reads the settings back, and simulates start and answer on the same step and heat-up.
 * The relay rules and the best PI are judged on that step as well. The predicates, ratios and
 * report work from the stored result and simulate nothing again.
 */
#include "trial.h"

#include <chrono>
#include <cstdio>

#include "base/json_text.h"
#include "relay_tune.h"
#include "trial_window.h"
#include "tuning_answer.h"

namespace trials {
namespace {

// The answer must hold p1, p2 and rt; only ctl may be absent, and the caller's control period then
// stands in for it.
sim::Tuning settings_of(const tuner::Map& answer, int ctl_fallback) {
    sim::Tuning t;
    t.p1 = answer["p1"].get<int>();
    t.p2 = answer["p2"].get<int>();
    t.rt = answer["rt"].get<int>();
    t.ctl = answer.contains("ctl") ? answer["ctl"].get<int>() : ctl_fallback;
    return t;
}

// Gives nothing when the relay test yields no result or neither rule is acceptable.
std::optional<BestPi> relay_comparator(const TrialPlant& t, int ctl) {
    const auto test = sim::relay_test(t.process, t.sv);
    if (!test) return std::nullopt;
    std::optional<BestPi> best;
    for (const sim::Tuning& rule : {sim::ziegler_nichols_pi(*test, ctl), sim::tyreus_luyben_pi(*test, ctl)}) {
        const LoopFigures f = run_change(t.process, rule, judged_step(t));
        // The strict comparison keeps the Ziegler-Nichols rule on a tie, as it is tried first.
        if (acceptable(f) && (!best || f.iae < best->figures.iae)) best = BestPi{rule, f};
    }
    return best;
}

std::string figures(const LoopFigures& f) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "IAE %.0f, overshoot %.1f%%%s", f.iae, f.overshoot,
                  stable(f) ? "" : ", never settles");
    return buf;
}

std::string settings(const sim::Tuning& t) {
    return std::to_string(t.p1) + "/" + std::to_string(t.p2) + "/" + std::to_string(t.rt) + "/" +
           std::to_string(t.ctl);
}

}  // namespace

TrialResult run_trial(const TrialPlant& t, bool with_best) {
    TrialResult r;
    r.plant = t;
    const std::string body = tuner::write_json(window_request(t));
    // The clock starts after the request text has been built, so the time covers the service's
    // parsing and calculation but not the making of the window.
    const auto began = std::chrono::steady_clock::now();
    const tuner::ServiceReply reply = tuner::answer_tuning_request(body);
    r.answer_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    // Set before the reply is examined, so that the runs below have settings to work with after a
    // refusal. Their figures then describe the start, which is why the predicates and ratios test
    // `refusal` first.
    r.answer = t.start;
    if (reply.body.contains("error")) {
        r.refusal = reply.body["error"].get<std::string>();
    } else {
        r.answer = settings_of(reply.body, t.start.ctl);
        if (reply.body.contains("model")) r.model = tuner::write_json(reply.body["model"]);
    }
    // These runs have no IAE or overshoot limit, so their figures are not cut short and can be
    // divided by one another.
    r.start_step = run_change(t.process, t.start, judged_step(t));
    r.start_meets_demand = meets_demand(t.process, t.start, judged_step(t));
    r.start_heat_up = run_change(t.process, t.start, judged_heat_up(t));
    r.answer_step = run_change(t.process, r.answer, judged_step(t));
    r.answer_heat_up = run_change(t.process, r.answer, judged_heat_up(t));
    // The relay rules and the best PI use the answer's control period, not the start's, so a ratio
    // reflects the PID settings and not a different period.
    r.relay = relay_comparator(t, r.answer.ctl);
    if (with_best) r.best = best_pi(t.process, judged_step(t), r.answer.ctl);
    return r;
}

bool unstable(const TrialResult& r) {
    return r.refusal.empty() && (!stable(r.answer_step) || !stable(r.answer_heat_up));
}

bool overshoots(const TrialResult& r) {
    return r.refusal.empty() &&
           (r.answer_step.overshoot > MAX_OVERSHOOT || r.answer_heat_up.overshoot > MAX_OVERSHOOT);
}

// With a tolerance of 0.02 and a start IAE of 1000, the answer counts as worse above 1020. Either
// change is enough, and a gain on one does not offset a loss on the other.
bool worse_than_start(const TrialResult& r) {
    if (!r.refusal.empty() || !r.start_meets_demand) return false;
    return r.answer_step.iae > (1.0 + WORSE_TOLERANCE) * r.start_step.iae ||
           r.answer_heat_up.iae > (1.0 + WORSE_TOLERANCE) * r.start_heat_up.iae;
}

// Below 1 the answer has less IAE than the better accepted relay rule.
std::optional<double> relay_ratio(const TrialResult& r) {
    if (!r.relay || !r.refusal.empty()) return std::nullopt;
    return r.answer_step.iae / r.relay->figures.iae;
}

std::optional<double> best_ratio(const TrialResult& r) {
    // best_pi returns an infinite IAE when no setting passed, so `best` can be present with
    // nothing to compare against; without this test the ratio would be 0 and look like a perfect
    // answer.
    if (!r.best || !std::isfinite(r.best->figures.iae) || !r.refusal.empty()) return std::nullopt;
    return r.answer_step.iae / r.best->figures.iae;
}

std::string report(const TrialResult& r) {
    std::string out = describe(r.plant) + "\n";
    if (!r.refusal.empty())
        out += "  refused: " + r.refusal + "\n";
    else
        out += "  answer " + settings(r.answer) + " in " + std::to_string(static_cast<int>(r.answer_ms)) +
               " ms, model " + r.model + "\n";
    out += std::string("  start ") + (r.start_meets_demand ? "meets" : "fails") + " the demand\n";
    out += "  step:    start " + figures(r.start_step) + "; answer " + figures(r.answer_step) + "\n";
    out += "  heat-up: start " + figures(r.start_heat_up) + "; answer " + figures(r.answer_heat_up) + "\n";
    char buf[160];
    if (r.relay) {
        std::snprintf(buf, sizeof buf, "  relay %s: %s (answer/relay %.2f)\n",
                      settings(r.relay->tuning).c_str(), figures(r.relay->figures).c_str(), *relay_ratio(r));
        out += buf;
    } else {
        out += "  relay: no accepted rule\n";
    }
    // The line is left out when there is no ratio, as after a refusal or a run without
    // `with_best`. Where no relay rule was accepted, best/relay is printed as NaN.
    if (const auto ratio = best_ratio(r)) {
        std::snprintf(buf, sizeof buf, "  best PI %s: %s (answer/best %.2f, best/relay %.2f)\n",
                      settings(r.best->tuning).c_str(), figures(r.best->figures).c_str(), *ratio,
                      r.relay ? r.best->figures.iae / r.relay->figures.iae : NAN);
        out += buf;
    }
    return out;
}

}  // namespace trials
