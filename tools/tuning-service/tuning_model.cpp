/*
 * Turns history records into samples and measures what the tuning needs from them: deviations from
 * the set point, output chatter, excitation, the starting temperature and the recorded overshoot.
 * It also computes PI settings from a fitted model by a closed formula. The functions share no
 * state and leave their input unchanged. Samples carry no time stamp, so their position in the
 * list stands for time, and the widths of the means are counts of samples.
 */
#include "tuning_model.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/numbers.h"

namespace tuner {
namespace {

double round_cents(double v) { return std::round(v * 100.0) / 100.0 + 0.0; }  // + 0.0 drops a -0.0

// Trailing blanks go first, so that "37% " still shows its percent sign at the end. A value that
// is not text is read as it stands, already in percent: 0.37 means 0.37 percent, not 37.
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
    // Written as a negated comparison so that NaN, for which any comparison is false, is refused
    // along with infinities and oversized values.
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
    // A skipped record leaves no gap: its neighbours become adjacent samples, and the functions
    // below treat them as consecutive.
    for (const Map& record : data)
        if (const auto s = read_sample(record)) out.push_back(*s);
    return out;
}

// The result has the same length and indexes as `samples`, so the two can be used side by side.
std::vector<double> unstepped_outputs(const std::vector<Sample>& samples) {
    std::vector<double> out;
    out.reserve(samples.size());
    for (const Sample& s : samples) out.push_back(s.mv);
    if (!std::all_of(out.begin(), out.end(), [](double v) { return v == std::round(v); })) return out;
    // Runs of equal records: [begin, end).
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < out.size();) {
        std::size_t j = i + 1;
        while (j < out.size() && out[j] == out[i]) ++j;
        runs.emplace_back(i, j);
        i = j;
    }
    // The first and last runs are left out because the step needs a neighbour on both sides.
    // Writing r + 1 < size also avoids the unsigned wrap of size - 1 when there are no runs.
    for (std::size_t r = 1; r + 1 < runs.size(); ++r) {
        const auto [begin, end] = runs[r];
        // Read from `samples`, not `out`: the run before may already have been rewritten to
        // fractions, and the one-percent test needs the recorded whole values.
        const double before = samples[begin - 1].mv, level = samples[begin].mv, after = samples[end].mv;
        const double in = level - before, on = after - level;
        if (std::fabs(in) != 1.0 || on != in) continue;
        // Crossing level - in / 2 at begin - 0.5 and level + in / 2 at end - 0.5.
        const double from = begin - 0.5, to = end - 0.5;
        // For 36, then 37 at indexes 10 to 13, then 38, the crossings lie at 9.5 and 13.5, and the
        // run becomes 36.625, 36.875, 37.125, 37.375. The next run, if it qualifies, starts from
        // the same 37.5 crossing.
        for (std::size_t k = begin; k < end; ++k)
            out[k] = level - in / 2.0 + in * (static_cast<double>(k) - from) / (to - from);
    }
    return out;
}

// For PV 79, 81.5 and 80 at a set point of 80 this gives maxpd 1.5, maxnd -1 and ad 0.83. Rounding
// waits until the end so that it does not build up in the sum.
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
    // Both sums start at the third sample so that they have equally many terms, size - 2. On a
    // ramp of 1 percent per record they grow by 1 and 4, and 1 - 4 / 2 is negative, hence the
    // floor at 0; an output alternating between 40 and 60 adds 400 and 0, which gives 20.
    for (std::size_t k = 2; k < samples.size(); ++k) {
        v1 += (samples[k].mv - samples[k - 1].mv) * (samples[k].mv - samples[k - 1].mv);
        v2 += (samples[k].mv - samples[k - 2].mv) * (samples[k].mv - samples[k - 2].mv);
    }
    return std::sqrt(std::max(0.0, (v1 - v2 / 2.0) / static_cast<double>(samples.size() - 2)));
}

namespace {

// The span between the lowest and the highest mean of a reading over `width`
// consecutive samples.
double smoothed_span(const std::vector<Sample>& samples, std::size_t width, double Sample::*reading) {
    // A window no longer than `width` has a single mean and so a span of 0. `samples` must not be
    // empty, or the division below is 0 / 0; `excitation` returns before that.
    width = std::min(width, samples.size());
    double sum = 0.0;
    for (std::size_t k = 0; k < width; ++k) sum += samples[k].*reading;
    double lo = sum, hi = sum;
    for (std::size_t k = width; k < samples.size(); ++k) {
        // The window slides by adding the new sample and dropping the oldest, so the cost does not
        // grow with `width`. Sums are compared and divided once at the end.
        sum += samples[k].*reading - samples[k - width].*reading;
        lo = std::min(lo, sum);
        hi = std::max(hi, sum);
    }
    return (hi - lo) / static_cast<double>(width);
}

}  // namespace

Excitation excitation(const std::vector<Sample>& samples) {
    if (samples.empty()) return Excitation::none;
    const bool pv_moves = smoothed_span(samples, PV_SMOOTHING, &Sample::pv) >= MIN_PV_SPAN;
    if (pv_moves && smoothed_span(samples, PV_SMOOTHING, &Sample::mv) >= MIN_MV_SPAN)
        return Excitation::enough;
    // A swing with a period of 20 samples averages out over 60 of them but still shows in means
    // over 5. This has to be tried before `output_still` is reported, as such a loop's output does
    // move.
    if (smoothed_span(samples, SWING_SMOOTHING, &Sample::mv) >= MIN_SWING_MV_SPAN &&
        smoothed_span(samples, SWING_SMOOTHING, &Sample::pv) >= MIN_SWING_SPAN)
        return Excitation::enough;
    return pv_moves ? Excitation::output_still : Excitation::none;
}

double starting_temperature(const std::vector<Sample>& samples) {
    const std::size_t width = std::min(PV_SMOOTHING, samples.size());
    double sum = 0.0;
    for (std::size_t k = 0; k < width; ++k) sum += samples[k].pv;
    return width > 0 ? sum / static_cast<double>(width) : NAN;
}

std::optional<double> recorded_overshoot(const std::vector<Sample>& samples, double sv) {
    // Keeps the samples averaged for the start apart from those averaged for the end.
    if (samples.size() < 2 * PV_SMOOTHING) return std::nullopt;
    const auto mean = [&](std::size_t from, std::size_t width) {
        double sum = 0.0;
        for (std::size_t k = from; k < from + width; ++k) sum += samples[k].pv;
        return sum / static_cast<double>(width);
    };
    // An output at its limit holds the integral back, and with it the overshoot a change
    // within the limits would show.
    for (const Sample& s : samples)
        if (s.mv <= 0.0 || s.mv >= 100.0) return std::nullopt;
    const double change = sv - starting_temperature(samples);
    if (!(std::fabs(change) >= MIN_RECORDED_CHANGE)) return std::nullopt;
    // Turns a cooling change round, so that `past` is positive beyond the set point either way.
    const double direction = change > 0.0 ? 1.0 : -1.0;
    const double end = mean(samples.size() - PV_SMOOTHING, PV_SMOOTHING);
    // For a change from 60 to 70 degC the end may be off by 0.02 * 10 + 0.1 = 0.3 degC. If the
    // highest short mean is then 70.6, the result is 0.06.
    if (std::fabs(end - sv) > RECORDED_SETTLED_BAND * std::fabs(change) + PV_RESOLUTION) return std::nullopt;
    bool reached = false;
    double peak = -INFINITY;
    for (std::size_t k = 0; k + SWING_SMOOTHING <= samples.size(); ++k) {
        const double past = direction * (mean(k, SWING_SMOOTHING) - sv);
        reached = reached || past >= 0.0;
        if (reached) peak = std::max(peak, past);
    }
    if (!reached) return std::nullopt;
    return std::max(0.0, peak) / std::fabs(change);
}

// With gain 2, time constant 200 and dead time 9.5, theta is 10 and tau_c 25, so kc is 200 / (2 *
// 35) = 2.86, p1 350 and p2 200. A time constant of 2000 would meet the cap instead, with p2 at 24
// * 35 = 840.
PidParams simc_pid(const Fopdt& model, std::optional<int> current_ctl, double tau_c_per_dead_time) {
    const double theta = model.dead_time + 0.5;
    const double tau_c = tau_c_per_dead_time * theta;
    const double kc = model.time_constant / (model.gain * (tau_c + theta));  // percent per degC
    const double ti = std::min(model.time_constant, INTEGRAL_TIME_CAP * (tau_c + theta));
    // Clamps while still a double, as casting a value beyond int's range would be undefined.
    const auto clamp_round = [](double v, int lo, int hi) {
        return static_cast<int>(std::clamp(std::round(v), static_cast<double>(lo), static_cast<double>(hi)));
    };
    // The lower bound matters for short dead times: theta 2 gives floor(0.67) = 0, which would
    // mean continuous output, so 1 is used.
    const int ctl_limit = clamp_round(std::floor(theta / 3.0), 1, 255);
    int ctl = ctl_limit;
    // A period outside 0 to 255 counts as unknown. With a limit of 3, a current 10 becomes 3,
    // while 2 and 0 stay.
    if (current_ctl && *current_ctl >= 0 && *current_ctl <= 255)
        ctl = *current_ctl == 0 ? 0 : std::min(*current_ctl, ctl_limit);
    // The band is 100 / kc degC, and p1 counts tenths of a degree, hence 1000 / kc.
    return {clamp_round(1000.0 / kc, 1, 9999), clamp_round(ti, 1, 9999), 0, ctl};
}

}  // namespace tuner
