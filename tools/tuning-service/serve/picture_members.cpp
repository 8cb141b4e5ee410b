/*
 * Converts the computed pictures into the answer's nested members. Both public functions pass
 * their curves through curve(), which keeps order and length, so entries still line up with those
 * of `t`.
 */
#include "picture_members.h"

#include <cmath>
#include <cstdint>

#include "rounded.h"

namespace tuner {
namespace {

// Steps per unit kept when rounding: at 100, 21.537 degC becomes 21.54.
constexpr double DEGREES = 100.0, PERCENT = 10.0, SECONDS = 10.0;

Map curve(const std::vector<double>& values, double scale) {
    Map out = Map::array();
    for (const double v : values) out.push_back(rounded(v, scale));
    return out;
}

Map settings_member(const SettingsPrediction& s) {
    Map out = Map::object();
    out["pv"] = curve(s.pv, DEGREES);
    out["low"] = curve(s.low, DEGREES);
    out["high"] = curve(s.high, DEGREES);
    out["mv"] = curve(s.mv, PERCENT);
    // The overshoot is a share, so a scale of 1000 keeps a tenth of a percent: 0.0537 becomes
    // 0.054.
    out["overshoot"] = rounded(s.overshoot, 1000.0);
    out["settling_time"] = s.settling_time ? Map(rounded(*s.settling_time, SECONDS)) : Map();
    return out;
}

}  // namespace

Map window_fit_member(const WindowPicture& picture) {
    Map out = Map::object();
    Map t = Map::array();
    // The window's times are whole record indices held as doubles, so going to integers loses
    // nothing.
    for (const double v : picture.t) t.push_back(static_cast<std::int64_t>(std::llround(v)));
    out["t"] = std::move(t);
    out["pv"] = curve(picture.pv, DEGREES);
    out["model"] = curve(picture.model, DEGREES);
    out["low"] = curve(picture.low, DEGREES);
    out["high"] = curve(picture.high, DEGREES);
    return out;
}

Map prediction_member(const Prediction& prediction) {
    Map out = Map::object();
    // Signed, so negative for a change downwards, and rounded once after subtracting rather than
    // from two rounded ends.
    out["step"] = rounded(prediction.to - prediction.from, DEGREES);
    out["load"] = prediction.load;
    out["change_at"] = rounded(prediction.change_at, SECONDS);
    out["load_at"] = rounded(prediction.load_at, SECONDS);
    out["t"] = curve(prediction.t, SECONDS);
    out["sv"] = curve(prediction.sv, DEGREES);
    // Without current settings the key is left out altogether, unlike settling_time, which stays
    // as an empty value.
    if (prediction.current) out["current"] = settings_member(*prediction.current);
    out["recommended"] = settings_member(prediction.recommended);
    return out;
}

}  // namespace tuner
