/*
 * Reduces the trials of one plant family to counts and ratios and prints them as a text report.
 * family_figures tallies them in one pass and then gathers the comparator ratios; family_summary
 * formats that result, then goes back to the trials for the times and the worst cases. Both work
 * on pointers into the caller's vector, so nothing here copies a trial or keeps state between
 * calls.
 */
#include "trial_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <optional>

namespace trials {
namespace {

constexpr std::size_t WORST_SHOWN = 6;
constexpr const char* CHATTERING = "chattering_output";
// The enumerators double as indices into FamilyFigures::worse, which has three slots, and the
// summary prints slots 0, 1 and 2 as step, heat-up and load. Their values must stay in step with
// that.
constexpr JudgedChange CHANGES[] = {JudgedChange::step, JudgedChange::heat_up, JudgedChange::load};

// One call adds at most 511 characters and cuts the rest, so text that can grow is better added in
// several calls.
void append(std::string& out, const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    out += buf;
}

// An empty whole gives 0 instead of a division by zero; 3 of 8 gives 37.5.
double percent(std::size_t part, std::size_t whole) {
    return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

// Takes a copy because sorting reorders it. An even count averages the middle two: 4, 1, 3, 2
// gives 2.5. The values must not be NaN, which has no place in the sort order.
double median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The pointers refer to elements of `all`, which must outlive the result and not be resized
// meanwhile.
std::vector<const TrialResult*> of_family(Family family, const std::vector<TrialResult>& all) {
    std::vector<const TrialResult*> out;
    for (const TrialResult& r : all)
        if (r.plant.family == family) out.push_back(&r);
    return out;
}

// A figure of each trial that has one, with its id.
using Figure = std::function<std::optional<double>(const TrialResult&)>;
// Trials for which `f` returns nothing leave no entry, so the size of the result is the number of
// trials that have the figure.
std::vector<std::pair<double, std::string>> collect(const std::vector<const TrialResult*>& rs,
                                                    const Figure& f) {
    std::vector<std::pair<double, std::string>> out;
    for (const TrialResult* r : rs)
        if (const auto v = f(*r)) out.emplace_back(*v, r->plant.id);
    return out;
}

// The caller's `value` is computed before the condition is looked at, so its expression must be
// harmless for trials that fail the condition too. A meaningless quotient is then simply dropped.
std::optional<double> when(bool condition, double value) {
    return condition ? std::optional<double>(value) : std::nullopt;
}

// The largest values first, each with its id; the ids alone without a `format`.
void append_worst(std::string& out, const std::string& what, std::vector<std::pair<double, std::string>> v,
                  const char* format) {
    if (v.empty()) return;
    // Pairs compare by value first and then by id, so equal values list their ids in descending
    // order.
    std::sort(v.begin(), v.end(), std::greater<>());
    append(out, "    %-26s", what.c_str());
    for (std::size_t i = 0; i < std::min(WORST_SHOWN, v.size()); ++i) {
        append(out, i ? ", " : "");
        if (format) {
            append(out, format, v[i].first);
            append(out, " ");
        }
        // The id goes through %s so that a percent sign in it is not read as a format.
        append(out, "%s", v[i].second.c_str());
    }
    append(out, "%s\n", v.size() > WORST_SHOWN ? ", ..." : "");
}

}  // namespace

FamilyFigures family_figures(Family family, const std::vector<TrialResult>& all) {
    const auto rs = of_family(family, all);
    FamilyFigures f;
    f.plants = rs.size();
    for (const TrialResult* r : rs) {
        auto& kind = f.by_kind[kind_name(r->plant.window)];
        // Every window counts here and refusals also raise `first`, so the pair reads as refused
        // out of windows.
        ++kind.second;
        if (answered(*r)) {
            // The counts in this branch cover answered trials alone. That makes `answered` the
            // right whole for `covered` and keeps `answered - from_set` from wrapping below zero.
            ++f.answered;
            f.covered += r->coverage.covered ? 1 : 0;
            f.from_set += r->set_given ? 1 : 0;
            f.keeping_starts += r->start_keeps_demand ? 1 : 0;
            if (!new_settings(*r)) {
                ++f.kept;
                f.kept_overshoot += overshoots(*r) ? 1 : 0;
            }
        } else {
            ++f.reasons[r->reason];
            ++kind.first;
        }
        // Chattering leaves both the part and the whole: of 10 such windows with 2 refused for
        // chattering and 1 for another reason, the figure is 1 of 8.
        if (holds_a_change(r->plant.window) && r->reason != CHATTERING) {
            ++f.with_change;
            f.refused_with_change += answered(*r) ? 0 : 1;
        }
        // From here on refused trials are counted too, so these predicates must cope with a trial
        // that has no answer.
        f.unstable += unstable(*r) ? 1 : 0;
        f.overshoots += overshoots(*r) ? 1 : 0;
        f.too_sensitive += too_sensitive(*r) ? 1 : 0;
        for (const JudgedChange c : CHANGES) f.worse[static_cast<int>(c)] += worse_than_start(*r, c) ? 1 : 0;
    }
    f.to_best = collect(rs, best_ratio);
    f.to_load_best = collect(rs, load_ratio);
    f.to_relay = collect(rs, relay_ratio);
    return f;
}

double median_ratio(const std::vector<std::pair<double, std::string>>& ratios) {
    std::vector<double> v;
    for (const auto& [x, id] : ratios) v.push_back(x);
    return median(v);
}

std::string family_summary(Family family, const std::vector<TrialResult>& all) {
    const FamilyFigures f = family_figures(family, all);
    std::string out;
    append(out, "%s: %zu plants\n", family_name(family), f.plants);
    // Needed beyond brevity: the maxima of the times below dereference max_element, which is
    // invalid on an empty vector.
    if (f.plants == 0) return out;
    std::string reasons;
    for (const auto& [reason, n] : f.reasons)
        reasons += (reasons.empty() ? "" : ", ") + reason + " " + std::to_string(n);
    append(out, "  %-44s %zu\n", "answered", f.answered);
    append(out, "  %-44s %zu%s%s%s\n", "refused", f.plants - f.answered, reasons.empty() ? "" : "  (",
           reasons.c_str(), reasons.empty() ? "" : ")");
    append(out, "  %-44s %zu of %zu (%.1f %%)\n", "refused of windows with a change or heat-up",
           f.refused_with_change, f.with_change, percent(f.refused_with_change, f.with_change));
    append(out, "  %-44s", "refused by window kind");
    // One call per kind keeps each piece short; the line is ended by the newline that opens the
    // next format.
    for (const auto& [kind, n] : f.by_kind) append(out, " %s %zu/%zu", kind.c_str(), n.first, n.second);
    append(out, "\n  %-44s %zu\n", "unstable", f.unstable);
    append(out, "  %-44s %zu  (kept settings %zu of %zu kept)\n", "overshoot above 5 % on the true plant",
           f.overshoots, f.kept_overshoot, f.kept);
    append(out, "  %-44s %zu\n", "new settings with Ms above 2", f.too_sensitive);
    append(out, "  %-44s step %zu, heat-up %zu, load %zu  (%zu answered starts keep it)\n",
           "worse than a start that keeps the demand", f.worse[0], f.worse[1], f.worse[2], f.keeping_starts);
    append(out, "  %-44s %zu of %zu (%.1f %%); %zu from model.set, %zu from the single model\n",
           "truth covered by the answer's models", f.covered, f.answered, percent(f.covered, f.answered),
           f.from_set, f.answered - f.from_set);
    if (family == Family::first_order) {
        const auto within = std::count_if(f.to_best.begin(), f.to_best.end(),
                                          [](const auto& v) { return v.first <= FIRST_ORDER_SHARE_BOUND; });
        // Without any ratio the median prints as NaN and the share as 0.0 %.
        append(out, "  %-44s median %.3f, <= %.2f on %.1f %%  (%zu)\n", "step IAE / robust best PI",
               median_ratio(f.to_best), FIRST_ORDER_SHARE_BOUND,
               percent(static_cast<std::size_t>(within), f.to_best.size()), f.to_best.size());
    } else {
        append(out, "  %-44s median %.3f  (%zu)\n", "step IAE / best PI", median_ratio(f.to_best),
               f.to_best.size());
    }
    append(out, "  %-44s median %.3f  (%zu)\n", "load IAE / load-best PI", median_ratio(f.to_load_best),
           f.to_load_best.size());
    append(out, "  %-44s median %.3f  (%zu)\n", "step IAE / relay auto-tune", median_ratio(f.to_relay),
           f.to_relay.size());

    // Selected again because FamilyFigures holds no times and no single trials.
    const auto rs = of_family(family, all);
    std::vector<double> ms, seconds;
    for (const TrialResult* r : rs) {
        ms.push_back(r->answer_ms);
        seconds.push_back(r->trial_seconds);
    }
    append(out, "  %-44s median %.0f ms, max %.0f ms\n", "answer time", median(ms),
           *std::max_element(ms.begin(), ms.end()));
    append(out, "  %-44s median %.1f s, max %.1f s\n", "trial time (answer, judging, comparators)",
           median(seconds), *std::max_element(seconds.begin(), seconds.end()));

    append(out, "  worst:\n");
    append_worst(out, "overshoot %",
                 collect(rs,
                         [](const TrialResult& r) {
                             return when(overshoots(r),
                                         std::max(r.judged.step.overshoot, r.judged.heat_up.overshoot));
                         }),
                 "%.1f");
    append_worst(out, "Ms of new settings",
                 collect(rs,
                         [](const TrialResult& r) {
                             return when(too_sensitive(r), r.judged.margins.peak_sensitivity);
                         }),
                 "%.2f");
    for (const JudgedChange c : CHANGES)
        append_worst(out, std::string("worse than start, ") + judged_change_name(c),
                     collect(rs,
                             [c](const TrialResult& r) {
                                 // Above 1 the answer did worse: an IAE of 30 against the start's
                                 // 20 prints as 1.50x.
                                 return when(worse_than_start(r, c),
                                             figures_of(r.judged, c).iae / figures_of(r.start, c).iae);
                             }),
                     "%.2fx");
    append_worst(out, "step / best PI", f.to_best, "%.2f");
    append_worst(out, "load / load-best PI", f.to_load_best, "%.2f");
    append_worst(out, "stray outside the set %",
                 collect(rs,
                         [](const TrialResult& r) {
                             // `stray` is scaled from a fraction: 0.034 prints as 3.4.
                             return when(answered(r) && !r.coverage.covered, 100.0 * r.coverage.stray);
                         }),
                 "%.1f");
    // The init-capture is there because C++17 lambdas cannot capture a structured binding
    // directly. The 0.0 is a filler that the null format keeps out of the text, leaving the ids in
    // descending order.
    for (const auto& [reason, n] : f.reasons)
        append_worst(
            out, "refused, " + reason,
            collect(rs, [&reason = reason](const TrialResult& r) { return when(r.reason == reason, 0.0); }),
            nullptr);
    return out;
}

}  // namespace trials
