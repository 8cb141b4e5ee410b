/*
 * Turns an answer's `model` object into heaters that can be simulated, passing each of them
 * through one range check. Where `set` is present, only that array counts: a single unreadable
 * member empties the whole list, and the first-order fields are not tried in its place. Without
 * `set`, those fields give a list of one model or of none.
 */
#include "answer_model_set.h"

#include <cmath>
#include <optional>

namespace trials {
namespace {

std::optional<double> number(const tuner::Map& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// The comparisons are negated so that NaN, which compares false with everything, is turned down
// along with numbers out of range.
std::optional<sim::Heater> heater(std::optional<double> gain, std::vector<double> lags,
                                  std::optional<double> dead_time) {
    if (!gain || !(*gain > 0.0) || !dead_time || !(*dead_time >= 0.0) || lags.empty()) return std::nullopt;
    for (const double tau : lags)
        if (!(tau > 0.0) || !std::isfinite(tau)) return std::nullopt;
    return sim::Heater{*gain, std::move(lags), *dead_time};
}

std::optional<sim::Heater> set_member(const tuner::Map& m) {
    if (!m.is_object()) return std::nullopt;
    const auto lags = m.find("lags");
    if (lags == m.end() || !lags->is_array()) return std::nullopt;
    std::vector<double> taus;
    for (const auto& tau : *lags) {
        if (!tau.is_number()) return std::nullopt;
        taus.push_back(tau.get<double>());
    }
    return heater(number(m, "gain"), std::move(taus), number(m, "dead_time"));
}

}  // namespace

AnswerModels answer_model_set(const tuner::Map& model) {
    AnswerModels out;
    if (!model.is_object()) return out;
    const auto set = model.find("set");
    if (set != model.end()) {
        out.from_set = true;
        if (!set->is_array()) return out;
        for (const auto& member : *set) {
            const auto h = set_member(member);
            // The models read so far are dropped, since a partial set would misstate the answer;
            // `from_set` stays true, as it does for an empty array.
            if (!h) return {{}, true};
            out.models.push_back(*h);
        }
        return out;
    }
    // A missing time constant goes on as NAN, which `heater` turns down like any other bad lag.
    const auto lag = number(model, "time_constant");
    if (const auto h = heater(number(model, "gain"), {lag.value_or(NAN)}, number(model, "dead_time")))
        out.models.push_back(*h);
    return out;
}

}  // namespace trials
