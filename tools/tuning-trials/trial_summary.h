#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "trial.h"

namespace trials {

// The figures of one family's trials (results of other families are left out).
//   refused_with_change of with_change: refusals among the windows that hold a change of
//     the set point or a heat-up, chattering outputs set aside (an operator told to
//     switch the derivative off records again)
//   kept: answers that keep the start; kept_overshoot: those of them above 5 %
//   worse: by judged change (see JudgedChange), against starts that keep the demand
//   to_best, to_load_best, to_relay: each answer's IAE over the comparator's, with its id
struct FamilyFigures {
    std::size_t plants = 0, answered = 0, with_change = 0, refused_with_change = 0;
    std::size_t unstable = 0, overshoots = 0, kept = 0, kept_overshoot = 0, too_sensitive = 0;
    std::size_t worse[3] = {0, 0, 0}, keeping_starts = 0;
    std::size_t covered = 0, from_set = 0;
    std::map<std::string, std::size_t> reasons;                          // refusals by reason word
    std::map<std::string, std::pair<std::size_t, std::size_t>> by_kind;  // refused, windows
    std::vector<std::pair<double, std::string>> to_best, to_load_best, to_relay;
};
FamilyFigures family_figures(Family family, const std::vector<TrialResult>& results);

// The median of the ratios, NaN for none.
double median_ratio(const std::vector<std::pair<double, std::string>>& ratios);

// The figures as plain text for a note: the counts, refusals by reason and by window
// kind, the coverage of the truth, the answer against the best PI (first order on the
// step: the median and the share within FIRST_ORDER_SHARE_BOUND; both families: step and
// load medians) and the relay, the answer and trial times, and the worst cases with the
// ids that replay them.
inline constexpr double FIRST_ORDER_SHARE_BOUND = 1.25;
std::string family_summary(Family family, const std::vector<TrialResult>& results);

}  // namespace trials
