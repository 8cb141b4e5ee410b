#pragma once

// Sound pictures as a tuning service sends them beside its recommendation: a window
// stepped from 100 to 110 degC and the model set's curves over it, and the predicted
// change and load of the recommended settings (settling in 320 s) and of the settings
// that run now (swinging, not settled). Curves follow smooth shapes, so that the
// charts drawn from them are told apart by their colours.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/map.h"

namespace tuner_test {

inline tuner::Map picture_list(std::size_t points, double (*at)(double t), double span) {
    tuner::Map out = tuner::Map::array();
    for (std::size_t k = 0; k < points; ++k)
        out.push_back(at(span * static_cast<double>(k) / static_cast<double>(points - 1)));
    return out;
}

inline double rise(double t, double from, double tau) {
    return t < from ? 0.0 : 1.0 - std::exp(-(t - from) / tau);
}

inline double model_at(double t) { return 100.0 + 10.0 * rise(t, 380.0, 200.0); }

inline double recommended(double t) {
    const double dip = t < 900.0 ? 0.0 : 1.5 * (t - 900.0) / 60.0 * std::exp(1.0 - (t - 900.0) / 60.0);
    return 100.0 + 10.0 * rise(t, 100.0, 70.0) - dip;
}

inline double current(double t) {
    if (t < 100.0) return 100.0;
    const double dip = t < 900.0 ? 0.0 : 4.0 * (t - 900.0) / 150.0 * std::exp(1.0 - (t - 900.0) / 150.0);
    return 110.0 - 10.0 * std::exp(-(t - 100.0) / 250.0) * std::cos((t - 100.0) / 90.0) - dip;
}

// The window: 1800 s, the set value raised by 10 degC 360 s in.
inline tuner::Map window_fit_member(std::size_t points = 300) {
    constexpr double span = 1800.0;
    tuner::Map w = tuner::Map::object();
    w["t"] = picture_list(
        points, [](double t) { return std::round(t); }, span);
    w["pv"] = picture_list(
        points, [](double t) { return model_at(t) + 0.2 * std::sin(t / 7.0); }, span);
    w["model"] = picture_list(points, model_at, span);
    w["low"] = picture_list(
        points, [](double t) { return model_at(t) - 0.2 - 0.6 * rise(t, 380.0, 200.0); }, span);
    w["high"] = picture_list(
        points, [](double t) { return model_at(t) + 0.2 + 0.6 * rise(t, 380.0, 200.0); }, span);
    return w;
}

// The prediction: rest until 100 s, the set value up by 10 degC, a load of 10 % at 900 s,
// 1800 s in all.
inline tuner::Map prediction_member(std::size_t points = 300, bool with_current = true) {
    constexpr double span = 1800.0;
    const auto settings = [&](double (*pv)(double), double (*mv)(double), double overshoot,
                              tuner::Map settled) {
        tuner::Map s = tuner::Map::object();
        s["pv"] = picture_list(points, pv, span);
        s["low"] = tuner::Map::array();
        s["high"] = tuner::Map::array();
        for (const tuner::Map& v : s["pv"]) {
            const double p = v.get<double>();
            s["low"].push_back(p - 0.3 - 0.04 * std::fabs(p - 100.0));
            s["high"].push_back(p + 0.3 + 0.04 * std::fabs(p - 100.0));
        }
        s["mv"] = picture_list(points, mv, span);
        s["overshoot"] = overshoot;
        s["settling_time"] = std::move(settled);
        return s;
    };
    tuner::Map p = tuner::Map::object();
    p["step"] = 10.0;
    p["load"] = 10.0;
    p["change_at"] = 100.0;
    p["load_at"] = 900.0;
    p["t"] = picture_list(
        points, [](double t) { return std::round(t * 10.0) / 10.0; }, span);
    p["sv"] = picture_list(
        points, [](double t) { return t < 100.0 ? 100.0 : 110.0; }, span);
    if (with_current)
        p["current"] = settings(
            current, [](double t) { return std::clamp(30.0 + (110.0 - current(t)) * 8.0, 0.0, 100.0); }, 0.25,
            nullptr);
    p["recommended"] = settings(
        recommended, [](double t) { return std::clamp(30.0 + (110.0 - recommended(t)) * 4.0, 0.0, 100.0); },
        0.0, 320.0);
    return p;
}

// `answer` with both pictures.
inline tuner::Map with_pictures(tuner::Map answer, bool with_current = true, std::size_t points = 300) {
    answer["window_fit"] = window_fit_member(points);
    answer["prediction"] = prediction_member(points, with_current);
    return answer;
}

}  // namespace tuner_test
