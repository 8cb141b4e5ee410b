/*
 * Reads history records from JSON into plain samples and derives from them the figures that
 * describe a window: deviations, output jitter, excitation, starting temperature and a smoothed
 * output. usable_samples comes first, and the other window functions work on the vector it
 * returns. They take a sample's index as its time, so a skipped record closes the gap and its
 * neighbours count as consecutive. Nothing is shared or modified between calls.
 */
#include "window_samples.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/numbers.h"

namespace tuner {
namespace {

// -0.004 rounds to -0.0, and adding 0.0 turns that into a plain 0.
double round_cents(double v) { return std::round(v * 100.0) / 100.0 + 0.0; }  // + 0.0 drops a -0.0

// Works on a copy of the text, dropping trailing blanks before one percent sign: "37% " becomes
// "37". The range check is left to read_reading, so both forms obey the same limit.
std::optional<double> percent_value(const Map& mv) {
    if (!mv.is_string()) return read_reading(mv);
    std::string text = mv.get<std::string>();
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    if (!text.empty() && text.back() == '%') text.pop_back();
    return read_reading(Map(text));
}

}  // namespace

std::optional<double> read_reading(const Map& value) {
    const auto v = _num(value);
    // Negating the comparison refuses NaN along with infinities and values beyond the limit;
    // exactly MAX_READING passes.
    if (!v || !(std::fabs(*v) <= MAX_READING)) return std::nullopt;
    return v;
}

std::optional<Sample> read_sample(const Map& record) {
    if (!record.is_object()) return std::nullopt;
    const auto pv_it = record.find("PV");
    const auto mv_it = record.find("MV");
    if (pv_it == record.end() || mv_it == record.end()) return std::nullopt;
    const auto pv = read_reading(*pv_it);
    const auto mv = percent_value(*mv_it);
    if (!pv || !mv) return std::nullopt;
    return Sample{*pv, *mv};
}

std::vector<Sample> usable_samples(const Map& data) {
    std::vector<Sample> out;
    if (!data.is_array()) return out;
    out.reserve(data.size());
    for (const Map& record : data)
        if (const auto s = read_sample(record)) out.push_back(*s);
    return out;
}

std::vector<double> unstepped_outputs(const std::vector<Sample>& samples) {
    std::vector<double> out;
    out.reserve(samples.size());
    for (const Sample& s : samples) out.push_back(s.mv);
    // A single fractional output turns the reconstruction off for the whole window.
    if (!std::all_of(out.begin(), out.end(), [](double v) { return v == std::round(v); })) return out;
    // Runs of equal records: [begin, end).
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    // The runs cover the window without gaps: 10, 10, 11, 11, 12 gives [0,2), [2,4) and [4,5).
    for (std::size_t i = 0; i < out.size();) {
        std::size_t j = i + 1;
        while (j < out.size() && out[j] == out[i]) ++j;
        runs.emplace_back(i, j);
        i = j;
    }
    // The first and last runs lack a neighbour on one side. Writing the bound as r + 1 keeps it
    // from wrapping around when there are no runs.
    for (std::size_t r = 1; r + 1 < runs.size(); ++r) {
        const auto [begin, end] = runs[r];
        // Levels are read from samples, not out, because the preceding run may already have been
        // rewritten there.
        const double before = samples[begin - 1].mv, level = samples[begin].mv, after = samples[end].mv;
        const double in = level - before, on = after - level;
        if (std::fabs(in) != 1.0 || on != in) continue;
        // Crossing level - in / 2 at begin - 0.5 and level + in / 2 at end - 0.5.
        const double from = begin - 0.5, to = end - 0.5;
        // For the run [2,4) at 11 between 10 and 12, the line goes from 10.5 at 1.5 to 11.5 at
        // 3.5, giving 10.75 and 11.25, so the run's mean stays 11. The divisor is the run's
        // length, at least 1.
        for (std::size_t k = begin; k < end; ++k)
            out[k] = level - in / 2.0 + in * (static_cast<double>(k) - from) / (to - from);
    }
    return out;
}

// Both extremes start at 0, so a window wholly above the set point has maxnd 0. With sv 100, PVs
// of 99.5 and 101 give maxpd 1, maxnd -0.5 and ad 0.75.
Deviations deviations(const std::vector<Sample>& samples, double sv) {
    Deviations d;
    if (samples.empty()) return d;
    double sum = 0.0;
    for (const Sample& s : samples) {
        const double dev = s.pv - sv;
        d.maxpd = std::max(d.maxpd, dev);
        d.maxnd = std::min(d.maxnd, dev);
        sum += std::fabs(dev);
    }
    d.ad = sum / static_cast<double>(samples.size());
    return {round_cents(d.maxpd), round_cents(d.maxnd), round_cents(d.ad)};
}

double output_jitter(const std::vector<Sample>& samples) {
    if (samples.size() < 3) return 0.0;
    double v1 = 0.0, v2 = 0.0;
    // Starting at 2 gives both sums the same number of terms. Outputs 40, 60, 40, 60 give v1 = 800
    // and v2 = 0, hence a jitter of 20.
    for (std::size_t k = 2; k < samples.size(); ++k) {
        v1 += (samples[k].mv - samples[k - 1].mv) * (samples[k].mv - samples[k - 1].mv);
        v2 += (samples[k].mv - samples[k - 2].mv) * (samples[k].mv - samples[k - 2].mv);
    }
    // A steady ramp makes v2 / 2 twice v1, so the difference goes negative and is held at 0 before
    // the root.
    return std::sqrt(std::max(0.0, (v1 - v2 / 2.0) / static_cast<double>(samples.size() - 2)));
}

namespace {

// The span between the lowest and the highest mean of a reading over `width`
// consecutive samples.
double smoothed_span(const std::vector<Sample>& samples, std::size_t width, double Sample::*reading) {
    // A window no longer than width has a single mean and so a span of 0. Callers must rule out an
    // empty one, which would divide by zero.
    width = std::min(width, samples.size());
    double sum = 0.0;
    for (std::size_t k = 0; k < width; ++k) sum += samples[k].*reading;
    double lo = sum, hi = sum;
    for (std::size_t k = width; k < samples.size(); ++k) {
        // Slides the sum by one sample instead of adding it up afresh. With width 2, the values 1,
        // 3, 5 give sums 4 and 8, a span of 2.
        sum += samples[k].*reading - samples[k - width].*reading;
        lo = std::min(lo, sum);
        hi = std::max(hi, sum);
    }
    return (hi - lo) / static_cast<double>(width);
}

}  // namespace

Excitation excitation(const std::vector<Sample>& samples, double min_mv_span) {
    if (samples.empty()) return Excitation::none;
    const bool pv_moves = smoothed_span(samples, PV_SMOOTHING, &Sample::pv) >= MIN_PV_SPAN;
    if (pv_moves && smoothed_span(samples, PV_SMOOTHING, &Sample::mv) >= min_mv_span)
        return Excitation::enough;
    // Short means catch swings that cancel out over the longer ones. min_mv_span has no effect on
    // this route.
    if (smoothed_span(samples, SWING_SMOOTHING, &Sample::mv) >= MIN_SWING_MV_SPAN &&
        smoothed_span(samples, SWING_SMOOTHING, &Sample::pv) >= MIN_SWING_SPAN)
        return Excitation::enough;
    return pv_moves ? Excitation::output_still : Excitation::none;
}

double starting_temperature(const std::vector<Sample>& samples) {
    const std::size_t width = std::min(PV_SMOOTHING, samples.size());
    double sum = 0.0;
    for (std::size_t k = 0; k < width; ++k) sum += samples[k].pv;
    // NaN compares false with everything, so a caller has to test for it explicitly.
    return width > 0 ? sum / static_cast<double>(width) : NAN;
}

}  // namespace tuner
