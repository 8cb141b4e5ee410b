#include "controller_output.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace tuner {
namespace {

// Candidate times of a set-value change within a stretch: every COARSE_CHANGE_STEP
// records (fewer where that would make more than MAX_COARSE_CHANGES), then around each of
// the best REFINED_CHANGES every REFINE_SHARE-th of that step, then every record around
// the best of those.
constexpr std::size_t COARSE_CHANGE_STEP = 30;
constexpr std::size_t MAX_COARSE_CHANGES = 120;
constexpr std::size_t REFINE_SHARE = 6;
constexpr std::size_t REFINED_CHANGES = 3;
constexpr int MINIMAX_ROUNDS = 40;
// The search for a change: every PLATEAU_STRIDE-th of the records where the output holds
// a whole percent, all where it steps, and those within CHANGE_ROWS of the change tried;
// BAND_ROUNDS rounds of least squares weighed towards the largest misses.
constexpr std::size_t PLATEAU_STRIDE = 10;
constexpr std::size_t CHANGE_ROWS = 6;
constexpr int BAND_ROUNDS = 8;
constexpr double BAND_POWER = 16.0;
// PV's means over STEADY_BLOCK records within this span before a change: the loop was at
// rest, at its set value.
constexpr double STEADY_SPAN = 0.3;
constexpr std::size_t STEADY_BLOCK = 30;
// Under a time-proportioned output, where PV's bias would wind the recomputed integral over
// a stretch by more than this many percent, the outputs of PV off by the bias either way
// are alternatives.
constexpr double MAX_RIPPLE_WINDING = 0.5;
// The span of times a change may have had is found to this many records.
constexpr std::size_t SPAN_RESOLUTION = 4;
// A departure from rest is told from noise at this many deviations of a block mean; up to
// it the change is searched around the records' steps and at REST_SEARCH_POINTS times
// evenly, MAX_REST_TIMES at most, each first in ROUGH_ROUNDS rounds.
constexpr double DEPARTURE_DEVIATIONS = 6.0;
constexpr std::size_t REST_SEARCH_POINTS = 50;
constexpr std::size_t MAX_REST_TIMES = 300;
constexpr int ROUGH_ROUNDS = 8;

struct Stretch {
    std::size_t begin, end;  // [begin, end) of the samples
};

// Records strictly within the limits: the integral ran freely there.
std::vector<Stretch> free_stretches(const std::vector<Sample>& samples) {
    std::vector<Stretch> out;
    for (std::size_t i = 0; i < samples.size();) {
        if (!(samples[i].mv >= 1.0 && samples[i].mv <= 99.0)) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < samples.size() && samples[j].mv >= 1.0 && samples[j].mv <= 99.0) ++j;
        if (j - i >= MIN_RECOMPUTED_STRETCH) out.push_back({i, j});
        i = j;
    }
    return out;
}

// A stretch's output as `known` plus weighted bases (at most three), against the records
// of its samples.
using Bases = std::vector<std::array<double, 3>>;
struct Problem {
    std::vector<double> records;
    std::vector<double> known;
    Bases bases;
    std::size_t count = 0;

    // The rows `keep` and those in [from, to): a smaller problem for searching.
    Problem rows(const std::vector<std::size_t>& keep, std::size_t from, std::size_t to) const {
        Problem p;
        p.count = count;
        const auto add = [&](std::size_t k) {
            p.records.push_back(records[k]);
            p.known.push_back(known[k]);
            p.bases.push_back(bases[k]);
        };
        std::size_t i = 0;
        for (std::size_t k = 0; k < records.size(); ++k) {
            while (i < keep.size() && keep[i] < k) ++i;
            if ((k >= from && k < to) || (i < keep.size() && keep[i] == k)) add(k);
        }
        return p;
    }
};

struct Fitted {
    std::vector<double> output;
    double sse = INFINITY;    // squared |record - output|, summed
    double worst = INFINITY;  // largest |record - output|
    std::size_t change = 0;   // the set value's change, records into the stretch (its length for none)
};

// Least squares with each record's miss weighed by `weights` (all 1 where null).
std::array<double, 3> weighted_solve(const Problem& p, const std::vector<double>* weights) {
    std::array<std::array<double, 3>, 3> m{};
    std::array<double, 3> b{};
    for (std::size_t k = 0; k < p.known.size(); ++k) {
        const double r = p.records[k] - p.known[k];
        const double q = weights ? (*weights)[k] : 1.0;
        for (std::size_t i = 0; i < p.count; ++i) {
            b[i] += q * p.bases[k][i] * r;
            for (std::size_t j = 0; j < p.count; ++j) m[i][j] += q * p.bases[k][i] * p.bases[k][j];
        }
    }
    // Gaussian elimination; a basis that is a combination of the others keeps weight 0.
    std::array<double, 3> w{};
    std::array<bool, 3> used{};
    for (std::size_t c = 0; c < p.count; ++c) {
        if (!(std::fabs(m[c][c]) > 1e-12 * (1.0 + std::fabs(m[0][0])))) continue;
        used[c] = true;
        for (std::size_t r = c + 1; r < p.count; ++r) {
            const double f = m[r][c] / m[c][c];
            for (std::size_t j = c; j < p.count; ++j) m[r][j] -= f * m[c][j];
            b[r] -= f * b[c];
        }
    }
    for (std::size_t i = p.count; i-- > 0;) {
        if (!used[i]) continue;
        double v = b[i];
        for (std::size_t j = i + 1; j < p.count; ++j) v -= m[i][j] * w[j];
        w[i] = v / m[i][i];
    }
    return w;
}

Fitted outcome(const Problem& p, const std::array<double, 3>& w) {
    Fitted out;
    out.output.resize(p.known.size());
    out.sse = out.worst = 0.0;
    for (std::size_t k = 0; k < p.known.size(); ++k) {
        double u = p.known[k];
        for (std::size_t i = 0; i < p.count; ++i) u += w[i] * p.bases[k][i];
        out.output[k] = u;
        const double r = p.records[k] - u;
        out.worst = std::max(out.worst, std::fabs(r));
        out.sse += r * r;
    }
    return out;
}

// Rounding is no noise about the output but a band around it: a slow output that sits
// between two whole percents leaves every record to one side, where least squares
// follows the records. The output is where the largest miss is least (Lawson's
// iteration: least squares reweighted by each record's miss, which tends to the
// minimax fit), and that largest miss tells whether the law holds at all.
Fitted minimax(const Problem& p, int rounds) {
    if (p.count == 1 && !p.known.empty()) {
        // The integral at the start alone is free, and it moves every output alike: the
        // middle of the records' spread about the law is exact.
        double low = INFINITY, high = -INFINITY;
        for (std::size_t k = 0; k < p.known.size(); ++k) {
            low = std::min(low, p.records[k] - p.known[k]);
            high = std::max(high, p.records[k] - p.known[k]);
        }
        return outcome(p, {(low + high) / 2.0 / p.bases[0][0], 0.0, 0.0});
    }
    std::vector<double> weights(p.known.size(), 1.0);
    Fitted now = outcome(p, weighted_solve(p, nullptr));
    Fitted best = now;
    for (int round = 0; round < rounds; ++round) {
        double total = 0.0;
        for (std::size_t k = 0; k < p.known.size(); ++k) {
            weights[k] *= std::fabs(p.records[k] - now.output[k]) + 1e-9;
            total += weights[k];
        }
        for (double& q : weights) q *= static_cast<double>(p.known.size()) / total;
        now = outcome(p, weighted_solve(p, &weights));
        if (now.worst < best.worst) best = now;
    }
    return best;
}

// How far a problem's records lie from its law, at the worst, for comparing one time of
// the change with another: the mean of the misses to the BAND_POWER-th power (a soft
// largest miss that a few rounds of reweighted least squares reach, where Lawson's
// iteration to the largest one crawls), its root taken.
double band_norm(const Problem& p) {
    std::vector<double> weights(p.known.size(), 1.0);
    Fitted now = outcome(p, weighted_solve(p, nullptr));
    double norm = INFINITY;
    for (int round = 0; round < BAND_ROUNDS; ++round) {
        double total = 0.0, peak = 0.0;
        for (std::size_t k = 0; k < p.known.size(); ++k)
            peak = std::max(peak, std::fabs(p.records[k] - now.output[k]));
        if (!(peak > 0.0)) return 0.0;
        double sum = 0.0;
        for (std::size_t k = 0; k < p.known.size(); ++k) {
            const double r = std::fabs(p.records[k] - now.output[k]) / peak;
            const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
            weights[k] = r8 * r4 * r2 + 1e-12;  // r^(BAND_POWER - 2)
            total += weights[k];
            sum += r8 * r8;  // r^BAND_POWER
        }
        norm = std::min(norm, peak * std::pow(sum / static_cast<double>(p.known.size()), 1.0 / BAND_POWER));
        for (double& q : weights) q *= static_cast<double>(p.known.size()) / total;
        now = outcome(p, weighted_solve(p, &weights));
    }
    return norm;
}

// u_k = Kc (SV_k - y_k) + Kc I_k, I_(k+1) = I_k + (e_k + e_(k+1)) / (2 Ti), the integral at
// the stretch's start free, the set value `before` up to `change` and `after` from there,
// each known or (NaN) free.
Problem with_change(const std::vector<Sample>& samples, const Stretch& s, double kc, double ti,
                    std::size_t change, double before, double after) {
    const std::size_t n = s.end - s.begin;
    Problem p;
    p.records.resize(n);
    p.known.resize(n);
    p.bases.resize(n);
    p.count = 1;
    const bool free_before = std::isnan(before), free_after = std::isnan(after) && change < n;
    const std::size_t before_at = free_before ? p.count++ : 0, after_at = free_after ? p.count++ : 0;
    // Running trapezoid sums of y, of the SV before the change (unit) and after it (unit).
    double sum_y = 0.0, sum_before = 0.0, sum_after = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double y = samples[s.begin + k].pv;
        p.records[k] = samples[s.begin + k].mv;
        const bool late = k >= change;
        if (k > 0) {
            const double y0 = samples[s.begin + k - 1].pv;
            const bool was_late = k - 1 >= change;
            sum_y += (y0 + y) / 2.0;
            sum_before += ((was_late ? 0.0 : 1.0) + (late ? 0.0 : 1.0)) / 2.0;
            sum_after += ((was_late ? 1.0 : 0.0) + (late ? 1.0 : 0.0)) / 2.0;
        }
        const double integral_of_y = ti > 0.0 ? sum_y / ti : 0.0;
        const double before_part = kc * ((late ? 0.0 : 1.0) + (ti > 0.0 ? sum_before / ti : 0.0));
        const double after_part = kc * ((late ? 1.0 : 0.0) + (ti > 0.0 ? sum_after / ti : 0.0));
        p.known[k] = -kc * (y + integral_of_y);
        p.bases[k] = {kc, 0.0, 0.0};
        if (free_before)
            p.bases[k][before_at] = before_part;
        else
            p.known[k] += before * before_part;
        if (free_after)
            p.bases[k][after_at] = after_part;
        else if (change < n)
            p.known[k] += after * after_part;
    }
    return p;
}

// The set value before a change at `change`: where PV held still until then (a loop at
// rest: its means over STEADY_BLOCK records within STEADY_SPAN, whatever the noise about
// them), the PV it held; otherwise unknown.
double steady_set_value(const std::vector<Sample>& samples, const Stretch& s, std::size_t change) {
    if (change < MIN_RECOMPUTED_STRETCH) return NAN;
    const std::size_t block = std::min(STEADY_BLOCK, change);
    double low = INFINITY, high = -INFINITY, total = 0.0, sum = 0.0;
    for (std::size_t k = s.begin; k < s.begin + change; ++k) {
        sum += samples[k].pv;
        total += samples[k].pv;
        if (k >= s.begin + block) sum -= samples[k - block].pv;
        if (k + 1 >= s.begin + block) {
            low = std::min(low, sum / static_cast<double>(block));
            high = std::max(high, sum / static_cast<double>(block));
        }
    }
    return high - low <= STEADY_SPAN ? total / static_cast<double>(change) : NAN;
}

// Where PV departs from the rest it holds over the stretch's first STEADY_BLOCK records:
// the first record whose trailing mean over STEADY_BLOCK lies further from theirs than
// half STEADY_SPAN, or DEPARTURE_DEVIATIONS times what the noise about PV moves such a
// mean by (the stretch's end where it never does).
std::size_t departure(const std::vector<Sample>& samples, const Stretch& s) {
    const std::size_t n = s.end - s.begin;
    if (n < 2 * STEADY_BLOCK) return n;
    double rest = 0.0, jumps = 0.0;
    for (std::size_t k = 0; k < STEADY_BLOCK; ++k) rest += samples[s.begin + k].pv;
    for (std::size_t k = 1; k < STEADY_BLOCK; ++k) {
        const double d = samples[s.begin + k].pv - samples[s.begin + k - 1].pv;
        jumps += d * d;
    }
    // Noise about PV from its jumps between records (which a slow PV hardly moves).
    const double noise = std::sqrt(jumps / (2.0 * (STEADY_BLOCK - 1)));
    const double threshold =
        std::max(STEADY_SPAN / 2.0, DEPARTURE_DEVIATIONS * noise * std::sqrt(2.0 / STEADY_BLOCK));
    double sum = rest;
    rest /= static_cast<double>(STEADY_BLOCK);
    for (std::size_t k = STEADY_BLOCK; k < n; ++k) {
        sum += samples[s.begin + k].pv - samples[s.begin + k - STEADY_BLOCK].pv;
        if (std::fabs(sum / static_cast<double>(STEADY_BLOCK) - rest) > threshold) return k;
    }
    return n;
}

// The stretch without a change of the set value and with a change at each time found
// (searched first every COARSE_CHANGE_STEP records, then record by record around the
// best few), those that miss least at worst first. `after`: the set value at the stretch's end, NaN where
// unknown; `steady_before`: the set value before the change taken where PV held still (steady_set_value),
// else free. `steady_taken` tells whether any time tried took the steady set value.
std::vector<Fitted> stretch_fits(const std::vector<Sample>& samples, const Stretch& s, double kc, double ti,
                                 double after, bool steady_before, bool* steady_taken = nullptr) {
    const std::size_t n = s.end - s.begin;
    std::vector<Fitted> fits{minimax(with_change(samples, s, kc, ti, n, after, after), MINIMAX_ROUNDS)};
    fits.front().change = n;
    const auto problem_at = [&](std::size_t c) {
        const double before = steady_before ? steady_set_value(samples, s, c) : NAN;
        if (steady_taken && !std::isnan(before)) *steady_taken = true;
        return with_change(samples, s, kc, ti, c, before, after);
    };
    // The rows that tell where the output is: those where the records step (an output that
    // crossed half a percent there), and a few of the rest.
    std::vector<std::size_t> telling;
    for (std::size_t k = 0; k < n; ++k) {
        const double r = samples[s.begin + k].mv;
        const bool steps =
            (k > 0 && samples[s.begin + k - 1].mv != r) || (k + 1 < n && samples[s.begin + k + 1].mv != r);
        if (steps || k % PLATEAU_STRIDE == 0) telling.push_back(k);
    }
    // Two measures look for the change: least squares (which a staircase's steps can pull
    // off the true time) and the soft largest miss on the telling rows (which a plateau's
    // freedom can fool).
    // Each measure's best few times on the coarse grid, each refined record by record around
    // it: a wrong time with a free set value before it can fit a little better than the
    // right one on the grid.
    std::vector<std::size_t> found;
    const std::size_t coarse_step = std::max(COARSE_CHANGE_STEP, n / MAX_COARSE_CHANGES);
    const std::size_t middle_step = std::max<std::size_t>(1, coarse_step / REFINE_SHARE);
    // `limit`: the latest time searched.
    const auto search = [&](const auto& measure, std::size_t limit) {
        // The time of least miss among every `stride`-th record within `reach` of `around`.
        const auto least_near = [&](std::size_t around, std::size_t reach, std::size_t stride) {
            double least = INFINITY;
            std::size_t best_at = around;
            for (std::size_t c = around > reach ? around - reach : 1; c < std::min(limit, around + reach);
                 c += stride) {
                const double miss = measure(c);
                if (miss < least) {
                    least = miss;
                    best_at = c;
                }
            }
            return best_at;
        };
        std::vector<std::pair<double, std::size_t>> coarse;
        const std::size_t step = std::min(coarse_step, std::max<std::size_t>(1, limit / REFINE_SHARE));
        for (std::size_t c = step; c < limit; c += step) coarse.emplace_back(measure(c), c);
        const std::size_t keep = std::min(REFINED_CHANGES, coarse.size());
        std::partial_sort(coarse.begin(), coarse.begin() + static_cast<std::ptrdiff_t>(keep), coarse.end());
        for (std::size_t i = 0; i < keep; ++i) {
            const std::size_t middle = least_near(coarse[i].second, coarse_step, middle_step);
            const std::size_t best_at = least_near(middle, middle_step, 1);
            if (std::find(found.begin(), found.end(), best_at) == found.end()) found.push_back(best_at);
        }
    };
    const auto squares = [&](std::size_t c) {
        const Problem p = problem_at(c);
        return outcome(p, weighted_solve(p, nullptr)).sse;
    };
    const auto band = [&](std::size_t c) {
        return band_norm(problem_at(c).rows(telling, c > CHANGE_ROWS ? c - CHANGE_ROWS : 0, c + CHANGE_ROWS));
    };
    search(squares, n);
    search(band, n);
    // A loop at rest before its change moved no earlier than the change: the times up to
    // where PV departs from its rest, whose set value before the change is the rest's,
    // are searched on their own, for a later time with that value free fits the records
    // better by its freedom alone.
    const std::size_t rest_ends = departure(samples, s);
    if (steady_before && rest_ends > MIN_RECOMPUTED_STRETCH && rest_ends < n) {
        // A kick of the set value's change moves one record by the whole kick where its time
        // is a second off, and a kick the records show at all shows where they step: the
        // records around every step of theirs up to the departure are tried (and times
        // evenly between), first roughly, then the best few in full.
        std::vector<std::size_t> times;
        const std::size_t stride = std::max<std::size_t>(1, rest_ends / REST_SEARCH_POINTS);
        for (std::size_t c = 1; c <= rest_ends; ++c) {
            const bool steps = samples[s.begin + c].mv != samples[s.begin + c - 1].mv ||
                               (c + 1 < n && samples[s.begin + c + 1].mv != samples[s.begin + c].mv) ||
                               samples[s.begin + c - 1].mv != samples[s.begin + (c > 1 ? c - 2 : 0)].mv;
            if (steps || c % stride == 0) times.push_back(c);
        }
        if (times.size() > MAX_REST_TIMES) {
            std::vector<std::size_t> thinned;
            for (std::size_t i = 0; i < times.size();
                 i += (times.size() + MAX_REST_TIMES - 1) / MAX_REST_TIMES)
                thinned.push_back(times[i]);
            times = std::move(thinned);
        }
        std::vector<std::pair<double, std::size_t>> rough;
        for (const std::size_t c : times) rough.emplace_back(minimax(problem_at(c), ROUGH_ROUNDS).worst, c);
        const std::size_t keep = std::min(REFINED_CHANGES, rough.size());
        std::partial_sort(rough.begin(), rough.begin() + static_cast<std::ptrdiff_t>(keep), rough.end());
        for (std::size_t i = 0; i < keep; ++i)
            if (std::find(found.begin(), found.end(), rough[i].second) == found.end())
                found.push_back(rough[i].second);
    }
    for (const std::size_t c : found) {
        fits.push_back(minimax(problem_at(c), MINIMAX_ROUNDS));
        fits.back().change = c;
    }
    std::sort(fits.begin(), fits.end(), [](const Fitted& a, const Fitted& b) { return a.worst < b.worst; });
    return fits;
}

// The earliest and the latest time of the change, around `best` (which fits), at which
// the law still fits the records within `allowed`: a kick smaller than the records'
// rounding shows only where the integral later carries the output across a half
// percent, and every time in between fits as well (each trading for a dead time of the
// process as long). Probed outwards in doublings, then bisected.
std::array<Fitted, 2> change_span(const std::function<Fitted(std::size_t)>& fit_at, const Fitted& best,
                                  std::size_t n, double allowed) {
    std::array<Fitted, 2> ends{best, best};
    for (const int side : {-1, 1}) {
        Fitted& end = ends[side < 0 ? 0 : 1];
        const std::size_t limit = side < 0 ? best.change - 1 : n - 1 - best.change;
        std::size_t inside = 0, outside = 0;
        for (std::size_t d = 1; d <= limit; d *= 2) {
            const Fitted f = fit_at(side < 0 ? best.change - d : best.change + d);
            if (!(f.worst <= allowed)) {
                outside = d;
                break;
            }
            inside = d;
            end = f;
        }
        if (outside == 0 && inside < limit) {
            const Fitted f = fit_at(side < 0 ? 1 : n - 1);
            if (f.worst <= allowed) {
                end = f;
                continue;
            }
            outside = limit;
        }
        while (outside > inside + SPAN_RESOLUTION) {
            const std::size_t mid = (inside + outside) / 2;
            const Fitted f = fit_at(side < 0 ? best.change - mid : best.change + mid);
            if (f.worst <= allowed) {
                inside = mid;
                end = f;
            } else {
                outside = mid;
            }
        }
    }
    return ends;
}

}  // namespace

ControllerOutput controller_output(const std::vector<Sample>& samples,
                                   const std::optional<PidParams>& settings, double set_point,
                                   double pv_bias) {
    ControllerOutput out{unstepped_outputs(samples), 0, {}};
    if (!settings || settings->rt != 0 || samples.empty()) return out;
    const double kc = controller_gain(*settings);
    if (!(kc <= MAX_RECOMPUTE_GAIN)) return out;
    const double ti = settings->p2 > 0 ? settings->p2 : 0.0;
    const double allowed = RECOMPUTE_SLACK + kc * PV_RESOLUTION / 2.0;
    bool alternatives_taken = false;
    std::vector<Stretch> wound;
    for (const Stretch& s : free_stretches(samples)) {
        // The set value is known at the window's end, and before a change where the loop
        // rested; but the records' PV is not quite what the controller integrated
        // (rounded to a tenth of a degree, and under a time-proportioned output taken at
        // one point of each period), and a loop that looks at rest may still be settling:
        // where the records disagree, those set values are left free, one and then both.
        // A time-proportioned output's ripple, which the records sample at one point of
        // its period, biases PV's records against what the controller integrated (and so
        // does their rounding, where PV hardly moves), and a bias winds the recomputed
        // integral by kc bias t / ti: where `pv_bias` would wind it further than the
        // records' rounding over the stretch, the outputs of PV off by it either way are
        // alternatives. (The records themselves are no better: their steps put a slow
        // output's creep at one time, which the fit takes for dynamics.)
        const double winding = kc * pv_bias * static_cast<double>(s.end - s.begin) / std::max(ti, 1.0);
        const bool winds = settings->ctl > 0 && ti > 0.0 && winding > MAX_RIPPLE_WINDING;
        const double known = s.end == samples.size() ? set_point : NAN;
        const auto consistent = [&](const std::vector<Fitted>& fits) {
            return fits.front().worst <= allowed;
        };
        double after = known;
        bool steady = true, steady_taken = false;
        std::vector<Fitted> fits = stretch_fits(samples, s, kc, ti, after, steady, &steady_taken);
        if (!consistent(fits) && steady_taken) {
            steady = false;
            fits = stretch_fits(samples, s, kc, ti, after, steady);
        }
        if (!consistent(fits) && !std::isnan(known)) {
            after = NAN;
            steady = false;
            fits = stretch_fits(samples, s, kc, ti, after, steady);
        }
        if (!consistent(fits)) continue;
        std::copy(fits.front().output.begin(), fits.front().output.end(),
                  out.output.begin() + static_cast<std::ptrdiff_t>(s.begin));
        out.recomputed += fits.front().output.size();
        if (winds) wound.push_back(s);
        // A small change of the set value can fit the records at more than one time: each
        // other time that fits is an output the window may have had (for the first such
        // stretch; the identification tells them apart by the PV that follows): the
        // earliest and the latest the records allow, and the other times found.
        if (alternatives_taken) continue;
        const std::size_t n = s.end - s.begin;
        std::vector<Fitted> others;
        if (fits.front().change < n) {
            const auto fit_at = [&](std::size_t c) {
                const double before = steady ? steady_set_value(samples, s, c) : NAN;
                Fitted f = minimax(with_change(samples, s, kc, ti, c, before, after), MINIMAX_ROUNDS);
                f.change = c;
                return f;
            };
            // The span's ends and times evenly between them: a time the records allow is one
            // the PV may tell, or a dead time it trades for. A loop at rest before the change
            // leaves it no later than where PV departs from its rest: the times are spread
            // up to there.
            const std::array<Fitted, 2> ends = change_span(fit_at, fits.front(), n, allowed);
            for (const Fitted& end : ends)
                if (end.change != fits.front().change) others.push_back(end);
            const std::size_t latest =
                std::min(ends[1].change, std::max(ends[0].change, departure(samples, s)));
            for (std::size_t i = 1; i + 2 < MAX_ALTERNATIVES; ++i) {
                const std::size_t c = ends[0].change + (latest - ends[0].change) * i / (MAX_ALTERNATIVES - 2);
                if (c == fits.front().change) continue;
                Fitted f = fit_at(c);
                if (f.worst <= allowed) others.push_back(std::move(f));
            }
        }
        for (std::size_t i = 1; i < fits.size() && fits[i].worst <= allowed; ++i) others.push_back(fits[i]);
        for (const Fitted& f : others) {
            if (out.alternatives.size() == MAX_ALTERNATIVES) break;
            std::vector<double> other = out.output;
            std::copy(f.output.begin(), f.output.end(), other.begin() + static_cast<std::ptrdiff_t>(s.begin));
            if (std::find(out.alternatives.begin(), out.alternatives.end(), other) == out.alternatives.end())
                out.alternatives.push_back(std::move(other));
        }
        alternatives_taken = !out.alternatives.empty();
    }
    // PV off by a bias winds the integral along a ramp of kc bias / ti a second; its
    // level, where the records fit the ramped output best.
    for (const double bias : {-pv_bias, pv_bias}) {
        if (wound.empty()) break;
        std::vector<double> other = out.output;
        bool fits = true;
        for (const Stretch& s : wound) {
            double lowest = INFINITY, highest = -INFINITY;
            for (std::size_t k = s.begin; k < s.end; ++k) {
                other[k] -= kc * bias * static_cast<double>(k - s.begin) / ti;
                lowest = std::min(lowest, other[k] - samples[k].mv);
                highest = std::max(highest, other[k] - samples[k].mv);
            }
            const double level = -(lowest + highest) / 2.0;
            for (std::size_t k = s.begin; k < s.end; ++k) other[k] += level;
            fits = fits && (highest - lowest) / 2.0 <= allowed;
        }
        if (!fits) continue;
        if (out.alternatives.size() == MAX_ALTERNATIVES) out.alternatives.pop_back();
        out.alternatives.push_back(std::move(other));
    }
    return out;
}

}  // namespace tuner
