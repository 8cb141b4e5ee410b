/*
 * Sends one plant's window through the tuning service and judges the reply by simulating the true
 * process. run_trial() builds the request, times the service, reads its settings or its refusal,
 * then puts the start and the answer through the same judged changes and, if asked, seeks
 * comparators at the answer's control period. The predicates, ratios and report() work from the
 * result it fills and simulate nothing themselves. An empty refusal text is what marks a trial as
 * answered, so a path that yields no settings has to set it.
 */
#include "trial.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "answer_model_set.h"
#include "base/json_text.h"
#include "demand.h"
#include "relay_tune.h"
#include "serve/tuning_answer.h"
#include "trial_window.h"

namespace trials {
namespace {

// The answer's settings; none where p1, p2 or rt is not a whole number (the control
// period stays where the answer has none).
std::optional<sim::Tuning> settings_of(const tuner::Map& answer, int ctl_fallback) {
    // contains() comes first, so a missing key reads as not whole and is never looked up.
    const auto whole = [&](const char* key) {
        return answer.contains(key) && answer[key].is_number_integer();
    };
    if (!whole("p1") || !whole("p2") || !whole("rt")) return std::nullopt;
    sim::Tuning t;
    t.p1 = answer["p1"].get<int>();
    t.p2 = answer["p2"].get<int>();
    t.rt = answer["rt"].get<int>();
    t.ctl = whole("ctl") ? answer["ctl"].get<int>() : ctl_fallback;
    return t;
}

bool same(const sim::Tuning& a, const sim::Tuning& b) {
    return a.p1 == b.p1 && a.p2 == b.p2 && a.rt == b.rt && a.ctl == b.ctl;
}

Demand::Test demand_of(Family family) {
    return family == Family::chain ? meets_plant_demand : meets_robust_demand;
}

// The window's noise does not enter here, so the start and the answer are compared on equal terms.
// The braces fill Judged in member order; swapping its three LoopFigures members would mix up the
// figures without a compile error.
Judged judge(const TrialPlant& t, const sim::Tuning& tuning) {
    return {run_change(t.process, tuning, judged_step(t)), run_change(t.process, tuning, judged_heat_up(t)),
            run_change(t.process, tuning, judged_load(t)), true_margins(t.process, tuning)};
}

// Takes both rules' settings from one relay test at the set point and keeps the accepted one with
// the smaller step IAE. The comparison is strict, so on a tie Ziegler-Nichols stays, being tried
// first.
std::optional<BestPi> relay_comparator(const TrialPlant& t, int ctl) {
    const auto test = sim::relay_test(t.process, t.sv);
    if (!test) return std::nullopt;
    std::optional<BestPi> best;
    for (const sim::Tuning& rule : {sim::ziegler_nichols_pi(*test, ctl), sim::tyreus_luyben_pi(*test, ctl)}) {
        const LoopFigures f = run_change(t.process, rule, judged_step(t));
        if (acceptable(f) && (!best || f.iae < best->figures.iae)) best = BestPi{rule, f};
    }
    return best;
}

// An IAE that is not finite is read as nothing found. Passed on, an infinite one would give a
// ratio of 0, which looks like an answer far better than the best.
std::optional<BestPi> found(const BestPi& b) {
    return std::isfinite(b.figures.iae) ? std::optional<BestPi>(b) : std::nullopt;
}

std::string figures(const LoopFigures& f) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "IAE %.0f, overshoot %.1f%%%s", f.iae, f.overshoot,
                  stable(f) ? "" : ", never settles");
    return buf;
}

std::string load_figures(const LoopFigures& f) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "IAE %.0f, dip %.2f degC%s", f.iae, f.dip,
                  stable(f) ? "" : ", never settles");
    return buf;
}

std::string settings(const sim::Tuning& t) {
    return std::to_string(t.p1) + "/" + std::to_string(t.p2) + "/" + std::to_string(t.rt) + "/" +
           std::to_string(t.ctl);
}

std::string margins(const TrueMargins& m) {
    // A peak sensitivity describes only a stable loop, so none is quoted for an unstable one.
    if (!m.stable) return "unstable";
    char buf[32];
    std::snprintf(buf, sizeof buf, "Ms %.2f", m.peak_sensitivity);
    return buf;
}

std::string comparator(const char* what, const std::optional<BestPi>& b, std::optional<double> ratio,
                       bool load) {
    if (!b) return std::string("  ") + what + ": none\n";
    char buf[256];
    // A comparator can be present without a ratio: after a refusal the search still runs, but the
    // ratio functions return none. The ratio then prints as NaN.
    std::snprintf(buf, sizeof buf, "  %s %s: %s (answer / it %.2f)\n", what, settings(b->tuning).c_str(),
                  (load ? load_figures(b->figures) : figures(b->figures)).c_str(), ratio.value_or(NAN));
    return buf;
}

}  // namespace

TrialResult run_trial(const TrialPlant& t, bool comparators) {
    const auto trial_began = std::chrono::steady_clock::now();
    TrialResult r;
    r.plant = t;
    const std::string body = tuner::write_json(window_request(t));
    // Taken after the request is built, so that answer_ms covers the service call alone and not
    // the simulated window.
    const auto began = std::chrono::steady_clock::now();
    const tuner::ServiceReply reply = tuner::answer_tuning_request(body);
    r.answer_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    // Set before the reply is read, so that a refusal still has settings to judge and a control
    // period for the comparators.
    r.answer = t.start;
    const auto answer = settings_of(reply.body, t.start.ctl);
    // An error outranks any settings beside it. One that is not a string is kept as the whole
    // body, so its details still reach the report.
    if (reply.body.contains("error")) {
        r.refusal =
            reply.body["error"].is_string() ? reply.body["error"].get<std::string>() : reply.body.dump();
        // Without a word from the service the status stands in, so 400 becomes "status_400".
        r.reason = reply.reason.empty() ? "status_" + std::to_string(reply.status) : reply.reason;
    } else if (!answer) {
        r.refusal = "no settings in the answer: " + reply.body.dump();
        r.reason = UNREADABLE_ANSWER;
    } else {
        r.answer = *answer;
        // The model is optional: an answer without one still counts, with an empty model text and
        // a set size of 0.
        if (reply.body.contains("model")) {
            r.model = tuner::write_json(reply.body["model"]);
            const AnswerModels set = answer_model_set(reply.body["model"]);
            r.set_size = set.models.size();
            r.set_given = set.from_set;
            r.coverage = coverage(set.models, t.process);
        }
    }
    r.start = judge(t, t.start);
    // Equal settings on the same process need no second round of runs. After a refusal or a kept
    // start the judged figures are therefore the start's own.
    r.judged = same(r.answer, t.start) ? r.start : judge(t, r.answer);
    // One Demand serves the start's check and both searches, which holds them to the same test. It
    // is built on the judged step even where the load's IAE is being minimised.
    Demand demand(t.process, judged_step(t), demand_of(t.family));
    r.start_keeps_demand = demand(t.start);
    if (comparators) {
        r.compared = true;
        // The comparators are tied to the answer's control period, so a different period cannot
        // account for a gap between them and the answer.
        r.relay = relay_comparator(t, r.answer.ctl);
        r.best = found(best_pi(t.process, judged_step(t), r.answer.ctl, demand));
        r.load_best = found(best_pi(t.process, judged_load(t), r.answer.ctl, demand));
    }
    r.trial_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - trial_began).count();
    return r;
}

bool answered(const TrialResult& r) { return r.refusal.empty(); }

// A reply that repeats the start's settings counts as answered but not as new.
bool new_settings(const TrialResult& r) { return answered(r) && !same(r.answer, r.plant.start); }

bool unstable(const TrialResult& r) {
    const Judged& j = r.judged;
    return answered(r) && (!j.margins.stable || !stable(j.step) || !stable(j.heat_up) || !stable(j.load));
}

bool overshoots(const TrialResult& r) {
    return answered(r) &&
           (r.judged.step.overshoot > MAX_OVERSHOOT || r.judged.heat_up.overshoot > MAX_OVERSHOOT);
}

// Written as the negation of "stable and within the limit", so an unstable loop fails whatever its
// peak reads, and a NaN peak fails too. Kept settings are exempt, unlike in overshoots().
bool too_sensitive(const TrialResult& r) {
    return new_settings(r) &&
           !(r.judged.margins.stable && r.judged.margins.peak_sensitivity <= MAX_PEAK_SENSITIVITY);
}

// The reference points into j, so the Judged passed in must outlive it; a temporary would leave it
// dangling.
const LoopFigures& figures_of(const Judged& j, JudgedChange change) {
    return change == JudgedChange::step ? j.step : change == JudgedChange::heat_up ? j.heat_up : j.load;
}

const char* judged_change_name(JudgedChange change) {
    return change == JudgedChange::step ? "step" : change == JudgedChange::heat_up ? "heat-up" : "load";
}

// Against a start IAE of 1000 an answer of 1015 is within the tolerance and one of 1030 is worse.
// Kept settings are compared with their own figure and so never come out worse.
bool worse_than_start(const TrialResult& r, JudgedChange change) {
    return answered(r) && r.start_keeps_demand &&
           figures_of(r.judged, change).iae > (1.0 + WORSE_TOLERANCE) * figures_of(r.start, change).iae;
}

bool worse_than_start(const TrialResult& r) {
    for (const JudgedChange c : {JudgedChange::step, JudgedChange::heat_up, JudgedChange::load})
        if (worse_than_start(r, c)) return true;
    return false;
}

// Below 1 the answer beat the relay's rule: 900 against 1200 gives 0.75. A refusal gives none,
// because its judged figures belong to the start.
std::optional<double> relay_ratio(const TrialResult& r) {
    if (!r.relay || !answered(r)) return std::nullopt;
    return r.judged.step.iae / r.relay->figures.iae;
}

std::optional<double> best_ratio(const TrialResult& r) {
    if (!r.best || !answered(r)) return std::nullopt;
    return r.judged.step.iae / r.best->figures.iae;
}

// Both IAEs come from the load change; the step figures of `best` would not be comparable.
std::optional<double> load_ratio(const TrialResult& r) {
    if (!r.load_best || !answered(r)) return std::nullopt;
    return r.judged.load.iae / r.load_best->figures.iae;
}

std::string report(const TrialResult& r) {
    std::string out = describe(r.plant) + "\n";
    char buf[256];
    // A refusal skips the model and coverage lines only. The figures below are still printed, and
    // their answer columns then repeat the start's.
    if (!answered(r)) {
        out += "  refused (" + r.reason + "): " + r.refusal + "\n";
    } else {
        out += "  answer " + settings(r.answer) + " in " + std::to_string(static_cast<int>(r.answer_ms)) +
               " ms, model " + r.model + "\n";
        // The stray is scaled by 100 for print, so 0.034 reads 3.4 %.
        std::snprintf(buf, sizeof buf, "  truth %s by %zu model%s%s: strays %.1f %% of the gain\n",
                      r.coverage.covered ? "covered" : "NOT covered", r.set_size, r.set_size == 1 ? "" : "s",
                      r.set_given ? "" : " (no model.set: the single model)", 100.0 * r.coverage.stray);
        out += buf;
    }
    out += std::string("  start ") + (r.start_keeps_demand ? "keeps" : "fails") + " the demand; start " +
           margins(r.start.margins) + ", answer " + margins(r.judged.margins) + "\n";
    out += "  step:    start " + figures(r.start.step) + "; answer " + figures(r.judged.step) + "\n";
    out += "  heat-up: start " + figures(r.start.heat_up) + "; answer " + figures(r.judged.heat_up) + "\n";
    out +=
        "  load:    start " + load_figures(r.start.load) + "; answer " + load_figures(r.judged.load) + "\n";
    // Tested so that "none" in a report means sought and not found, not left out.
    if (r.compared) {
        out += comparator("relay", r.relay, relay_ratio(r), false);
        out += comparator("best PI", r.best, best_ratio(r), false);
        out += comparator("load-best PI", r.load_best, load_ratio(r), true);
    }
    return out;
}

}  // namespace trials
