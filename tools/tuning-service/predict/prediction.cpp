#include "prediction.h"

#include <algorithm>
#include <cmath>

#include "model/loop_simulation.h"
#include "picture_points.h"

namespace tuner {
namespace {

// Points of the first runs that find how long the recommended settings take.
constexpr std::size_t SETTLING_GRID = 2000;
constexpr double TIME_RESOLUTION = 0.1;  // s

struct Resting {
    ProcessModel model;
    LoopStart start;
};

Resting resting_at(const ProcessModel& m, double level, const OperatingPoint& at) {
    if (std::isfinite(m.base) && level < m.base + SMALL_STEP) return {m, LoopStart{m.base, 0.0, true}};
    const RestingModel r = at_rest(m, OperatingPoint{level, 0.0, at.rest_output});
    return {r.model, LoopStart{level, r.rest_output, false}};
}

struct Figures {
    double overshoot = 0.0;
    std::optional<double> settling_time;
};

// The change's figures from PV at `times` (s from the change) before `until`.
Figures figures(const std::vector<double>& times, const std::vector<double>& pv, double from, double to,
                double until) {
    const double span = std::fabs(to - from), direction = to < from ? -1.0 : 1.0;
    const double band = std::max(SETTLED_SHARE * span, SHOWN_PV);
    Figures f;
    std::optional<std::size_t> outside;
    std::size_t last = 0;
    for (std::size_t k = 0; k < times.size() && times[k] < until; ++k) {
        f.overshoot = std::max(f.overshoot, (pv[k] - to) * direction / span);
        if (std::fabs(pv[k] - to) > band) outside = k;
        last = k;
    }
    if (!outside)
        f.settling_time = 0.0;
    else if (*outside < last)
        f.settling_time = times[*outside + 1];
    return f;
}

// The settings' curves over the picture: each model at rest for `lead` points, then its
// trace; the nominal's exact, as its figures are, the band's in the screening steps of
// the service's searches (a continuous output in coarser steps; a time-proportioned one
// whose ripple matters as the controller runs it).
struct Curves {
    std::vector<double> pv, low, high, mv;
    Figures figures;
};
Curves curves(const ModelSet& set, const PidParams& pid, double from, double to, const OperatingPoint& at,
              std::size_t lead, const std::vector<double>& times, double load_at) {
    Curves c;
    for (std::size_t i = 0; i < set.members.size(); ++i) {
        const Resting r = resting_at(set.members[i], from, at);
        const LoopTrace trace = trace_loop(r.model, pid, r.start, to, times, LOAD_SHARE, load_at,
                                           i == 0 ? Accuracy::exact : Accuracy::screening);
        std::vector<double> pv(lead, r.start.from);
        pv.insert(pv.end(), trace.pv.begin(), trace.pv.end());
        if (i == 0) {
            c.mv.assign(lead, r.start.rest);
            c.mv.insert(c.mv.end(), trace.output.begin(), trace.output.end());
            c.figures = figures(times, trace.pv, r.start.from, to, load_at);
            c.low = c.high = pv;
            c.pv = std::move(pv);
            continue;
        }
        for (std::size_t k = 0; k < pv.size(); ++k) {
            c.low[k] = std::min(c.low[k], pv[k]);
            c.high[k] = std::max(c.high[k], pv[k]);
        }
    }
    return c;
}

// When PV is back for good after a load put on at time 0: within SETTLED_SHARE of the
// load's full effect (LOAD_SETTLED_BAND at least), as the load runs are judged.
std::optional<double> back_after_load(const std::vector<double>& times, const std::vector<double>& pv,
                                      double to, double gain) {
    const double band = std::max(LOAD_SETTLED_BAND, SETTLED_SHARE * gain * LOAD_SHARE);
    std::optional<std::size_t> outside;
    for (std::size_t k = 0; k < times.size(); ++k)
        if (std::fabs(pv[k] - to) > band) outside = k;
    if (!outside) return 0.0;
    if (*outside + 1 < times.size()) return times[*outside + 1];
    return std::nullopt;
}

// `v` up to a whole number of `step`s, `step` at least.
double whole_steps(double v, double step) { return std::max(1.0, std::ceil(v / step - 1e-9)) * step; }

}  // namespace

Prediction predict(const ModelSet& set, const std::vector<Sample>& samples, const OperatingPoint& at,
                   const std::optional<PidParams>& current, const PidParams& recommended) {
    Prediction p;
    p.from = starting_temperature(samples);
    p.to = at.set_point;
    if (!(std::fabs(p.to - p.from) >= MIN_OWN_CHANGE)) {
        p.from = at.set_point;
        p.to = at.set_point + NO_CHANGE_STEP;
    }
    p.load = LOAD_SHARE;

    // How long the recommended settings take on the nominal to settle after the change,
    // and to come back after the load at rest at the new set value.
    const ProcessModel& nominal = set.nominal;
    const double horizon = loop_horizon(nominal, recommended);
    std::vector<double> long_times;
    for (std::size_t k = 0; k <= SETTLING_GRID; ++k)
        long_times.push_back(horizon * static_cast<double>(k) / static_cast<double>(SETTLING_GRID));
    const Resting before = resting_at(nominal, p.from, at), after = resting_at(nominal, p.to, at);
    const LoopTrace step = trace_loop(before.model, recommended, before.start, p.to, long_times, 0.0,
                                      INFINITY, Accuracy::screening);
    const LoopTrace load = trace_loop(after.model, recommended, after.start, p.to, long_times, LOAD_SHARE,
                                      0.0, Accuracy::screening);
    const auto phase_of = [&](std::optional<double> settled) {
        return std::clamp(settled ? PHASE_SHARE * *settled : horizon,
                          nominal.dead_time + nominal.time_constant(), horizon);
    };
    double change_phase =
        phase_of(figures(long_times, step.pv, before.start.from, p.to, INFINITY).settling_time);
    double load_phase = phase_of(back_after_load(long_times, load.pv, p.to, after.model.gain));

    const double lead_time = LEAD_SHARE * change_phase;
    const double dt = whole_steps(
        (lead_time + change_phase + load_phase) / static_cast<double>(PREDICTION_GRID - 1), TIME_RESOLUTION);
    const auto steps_of = [&](double time) {
        return static_cast<std::size_t>(std::llround(whole_steps(time, dt) / dt));
    };
    const std::size_t lead = steps_of(lead_time), change_steps = steps_of(change_phase);
    const std::size_t count = lead + change_steps + steps_of(load_phase) + 1;
    std::vector<double> times;  // from the change
    for (std::size_t k = lead; k < count; ++k) times.push_back(static_cast<double>(k - lead) * dt);
    std::vector<double> t(count), sv(count);
    for (std::size_t k = 0; k < count; ++k) {
        t[k] = static_cast<double>(k) * dt;
        sv[k] = k < lead ? p.from : p.to;
    }
    const double load_after = static_cast<double>(change_steps) * dt;  // from the change
    p.change_at = static_cast<double>(lead) * dt;
    p.load_at = p.change_at + load_after;

    const Curves rec = curves(set, recommended, p.from, p.to, at, lead, times, load_after);
    std::optional<Curves> cur;
    if (current && *current != recommended)
        cur = curves(set, *current, p.from, p.to, at, lead, times, load_after);
    std::vector<const std::vector<double>*> all{&sv, &rec.pv, &rec.low, &rec.high, &rec.mv};
    if (cur) all.insert(all.end(), {&cur->pv, &cur->low, &cur->high, &cur->mv});
    const std::vector<std::size_t> kept = picture_points(all, count, MAX_PICTURE_POINTS);
    const auto settings = [&](const Curves& c) {
        return SettingsPrediction{at_points(c.pv, kept), at_points(c.low, kept), at_points(c.high, kept),
                                  at_points(c.mv, kept), c.figures.overshoot,    c.figures.settling_time};
    };
    p.t = at_points(t, kept);
    p.sv = at_points(sv, kept);
    p.recommended = settings(rec);
    if (cur) p.current = settings(*cur);
    return p;
}

}  // namespace tuner
