/*
 * Turns the two picture members of a service answer into typed curves, or into nothing when a
 * required part is missing or a checked value is unsound. The window is checked first and the
 * prediction after it. Each reads its time axis first, and the length of that axis is the size its
 * other curves must have. A failure travels up as an empty optional that does not tell which part
 * was amiss.
 */
#include "tuning/answer_pictures.h"

#include <cmath>

namespace tuner {
namespace {

using Curve = std::vector<double>;

// A number sent as text is refused, not converted.
std::optional<double> finite_number(const Map& v) {
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

std::optional<double> member_number(const Map& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? std::nullopt : finite_number(*it);
}

// A list of `size` finite numbers.
std::optional<Curve> curve(const Map& object, const char* key, std::size_t size) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array() || it->size() != size) return std::nullopt;
    Curve out;
    out.reserve(size);
    for (const Map& v : *it) {
        const auto d = finite_number(v);
        if (!d) return std::nullopt;
        out.push_back(*d);
    }
    return out;
}

// The length is checked before curve() reserves memory for it, so an oversized list is turned away
// without being copied.
std::optional<Curve> times(const Map& object) {
    const auto it = object.find("t");
    if (it == object.end() || !it->is_array() || it->size() < 2 || it->size() > MAX_PICTURE_POINTS)
        return std::nullopt;
    auto t = curve(object, "t", it->size());
    if (!t) return std::nullopt;
    // Times must rise strictly: 0, 5, 5 fails at k = 2. The first and last entries are therefore
    // the ends of the range, which prediction() relies on.
    for (std::size_t k = 1; k < t->size(); ++k)
        if (!((*t)[k - 1] < (*t)[k])) return std::nullopt;
    return t;
}

// Indexes all three curves by the length of `mid`, so the caller must have made them equally long.
// Touching a bound counts as inside.
bool holds(const Curve& low, const Curve& mid, const Curve& high) {
    for (std::size_t k = 0; k < mid.size(); ++k)
        if (!(low[k] <= mid[k] && mid[k] <= high[k])) return false;
    return true;
}

std::optional<WindowFitPicture> window_fit(const Map& answer) {
    const auto it = answer.find("window_fit");
    if (it == answer.end() || !it->is_object()) return std::nullopt;
    const Map& w = *it;
    auto t = times(w);
    if (!t) return std::nullopt;
    auto pv = curve(w, "pv", t->size()), model = curve(w, "model", t->size()),
         low = curve(w, "low", t->size()), high = curve(w, "high", t->size());
    // The model must stay within the band; the measured `pv` may leave it. The null tests come
    // first because holds() needs all four curves.
    if (!pv || !model || !low || !high || !holds(*low, *model, *high)) return std::nullopt;
    return WindowFitPicture{std::move(*t), std::move(*pv), std::move(*model), std::move(*low),
                            std::move(*high)};
}

std::optional<SettingsPicture> settings(const Map& s, std::size_t size) {
    if (!s.is_object()) return std::nullopt;
    auto pv = curve(s, "pv", size), low = curve(s, "low", size), high = curve(s, "high", size),
         mv = curve(s, "mv", size);
    if (!pv || !low || !high || !mv || !holds(*low, *pv, *high)) return std::nullopt;
    const auto overshoot = member_number(s, "overshoot");
    const auto settling = s.find("settling_time");
    if (!overshoot || !(*overshoot >= 0.0) || settling == s.end()) return std::nullopt;
    SettingsPicture out{std::move(*pv), std::move(*low), std::move(*high), std::move(*mv), *overshoot, {}};
    // The key must be present, but null is accepted and leaves settling_time empty; a negative
    // number refuses the settings.
    if (!settling->is_null()) {
        out.settling_time = finite_number(*settling);
        if (!out.settling_time || !(*out.settling_time >= 0.0)) return std::nullopt;
    }
    return out;
}

std::optional<PredictionPicture> prediction(const Map& answer) {
    const auto it = answer.find("prediction");
    if (it == answer.end() || !it->is_object()) return std::nullopt;
    const Map& p = *it;
    PredictionPicture out;
    auto t = times(p);
    if (!t) return std::nullopt;
    auto sv = curve(p, "sv", t->size());
    const auto step = member_number(p, "step"), load = member_number(p, "load"),
               change_at = member_number(p, "change_at"), load_at = member_number(p, "load_at");
    if (!sv || !step || !load || !change_at || !load_at) return std::nullopt;
    // With times from 0 to 600, change_at 60 and load_at 300 pass, while load_at 700 fails. Equal
    // values are allowed.
    if (!(t->front() <= *change_at && *change_at <= *load_at && *load_at <= t->back())) return std::nullopt;
    const auto recommended = p.find("recommended");
    if (recommended == p.end()) return std::nullopt;
    auto rec = settings(*recommended, t->size());
    if (!rec) return std::nullopt;
    out.recommended = std::move(*rec);
    // `current` may be absent, but once present it must be sound: even a null here refuses the
    // whole prediction.
    if (const auto current = p.find("current"); current != p.end()) {
        out.current = settings(*current, t->size());
        if (!out.current) return std::nullopt;
    }
    out.step = *step, out.load = *load, out.change_at = *change_at, out.load_at = *load_at;
    // Moved only now, because the checks above still read the size and ends of the axis.
    out.t = std::move(*t);
    out.sv = std::move(*sv);
    return out;
}

}  // namespace

std::optional<AnswerPictures> read_answer_pictures(const Map& answer) {
    if (!answer.is_object()) return std::nullopt;
    auto window = window_fit(answer);
    if (!window) return std::nullopt;
    auto predicted = prediction(answer);
    if (!predicted) return std::nullopt;
    return AnswerPictures{std::move(*window), std::move(*predicted)};
}

}  // namespace tuner
