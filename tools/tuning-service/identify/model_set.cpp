#include "model_set.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "model/chain_steps.h"
#include "model/loop_simulation.h"
#include "region_walk.h"
#include "window_fit.h"

namespace tuner {
namespace {

constexpr double PI = 3.14159265358979323846;
// Residual autocorrelations are summed up to this lag, or to the first that falls
// below zero.
constexpr std::size_t MAX_CORRELATION_LAG = 2000;
// A window taken to begin at rest where that fits within this share of a free start.
constexpr double REST_PREFERENCE = 0.3;
// The ambient held at AMBIENT_PROFILE_POINTS + 1 places across its bounds, each refined by
// pattern search from the last, its strides from PROFILE_REFINE_RATIO down to
// PROFILE_FINEST_FACTOR (the set needs where the valley runs, not its floor).
constexpr int AMBIENT_PROFILE_POINTS = 8;
constexpr double PROFILE_REFINE_RATIO = 1.2;
constexpr double PROFILE_FINEST_FACTOR = 1.03;
// The further shapes are searched to this stride, for both starts, before the one picked
// is polished.
constexpr double SEARCH_FINEST_FACTOR = 1.03;
// A shape found on the coarse blocks is polished on the fine ones from strides of this
// factor.
constexpr double POLISH_FACTOR = 1.1;
// The search starts on at most COARSE_BLOCKS block means of the window, and goes on with
// blocks of at most a BLOCKS_PER_DYNAMIC-th of the dead time and a tenth of the lag it
// found.
constexpr std::size_t COARSE_BLOCKS = 400;
// Records of one value for at least this long make a plateau.
constexpr std::size_t MIN_PLATEAU = 60;
constexpr double BLOCKS_PER_DYNAMIC = 4.0;
// The ambient is what a window knows least (no record shows the heater off): where the
// window tells only gain over lag (a loop that never rests), the error along it rises
// slowly and its floor follows the records' flaws (an output sampled once a second, a
// time-proportioned ripple) more than the truth, and the profile along it keeps every
// point within this share of the best error more.
constexpr double AMBIENT_TOLERANCE = 0.0;
// Outputs the records allow are walked where their best fit of one lag comes within this
// share of the best one's.
constexpr double INPUT_TOLERANCE = 0.3;
constexpr double TWO_LAG_SCREEN = 2.0;
// An ambient within this share of its bounds' span from one of them sits at it.
constexpr double AMBIENT_AT_BOUND = 0.1;
constexpr double UNRELIABLE_ERROR = 0.5;
// The median absolute value of a normal variable of unit spread.
constexpr double MEDIAN_OF_NORMAL = 0.6745;
constexpr double ALTERNATIVE_SEARCH_FACTOR = 1.6;
// Outputs are compared on fits of two lags searched to this stride (the one walked is
// polished on the fine blocks).
constexpr double SCREEN_FINEST_FACTOR = 1.1;

double effective_samples(const std::vector<double>& r) {
    const std::size_t n = r.size();
    double mean = 0.0;
    for (double v : r) mean += v;
    mean /= static_cast<double>(n);
    double c0 = 0.0;
    for (double v : r) c0 += (v - mean) * (v - mean);
    if (!(c0 > 0.0)) return static_cast<double>(n);
    double time = 1.0;
    for (std::size_t lag = 1; lag < std::min(n / 2, MAX_CORRELATION_LAG); ++lag) {
        double c = 0.0;
        for (std::size_t k = lag; k < n; ++k) c += (r[k] - mean) * (r[k - lag] - mean);
        const double rho = c / c0;
        if (rho <= 0.0) break;
        time += 2.0 * rho;
    }
    return std::max(1.0, static_cast<double>(n) / time);
}

// The variance of PV's noise, degC^2: from its second differences between samples, which a
// slow temperature hardly moves and white noise of variance s^2 spreads over 6 s^2, their
// median absolute value taken for its spread (as the swings of a fast loop add a few
// large ones).
double measurement_noise(const std::vector<double>& pv) {
    if (pv.size() < 3) return 0.0;
    std::vector<double> second(pv.size() - 2);
    for (std::size_t k = 1; k + 1 < pv.size(); ++k)
        second[k - 1] = std::fabs(pv[k + 1] - 2.0 * pv[k] + pv[k - 1]);
    std::nth_element(second.begin(), second.begin() + static_cast<std::ptrdiff_t>(second.size() / 2),
                     second.end());
    const double spread = second[second.size() / 2] / MEDIAN_OF_NORMAL;
    return spread * spread / 6.0;
}

// The nominal's valley followed to the ambient's other bound, where its ambient sits
// within AMBIENT_AT_BOUND of the bounds' span from one: at the window's mean output the
// same temperature, so a
// gain larger (or smaller) by what the ambient gives up over that output, and the longest
// lag longer in proportion.
std::optional<ProcessModel> far_end_of_the_ambient(const ProcessModel& nominal, const WindowFit& full) {
    const double base = nominal.base, output = full.mean_output();
    if (!std::isfinite(base) || !(output > 1.0)) return std::nullopt;
    const double near = AMBIENT_AT_BOUND * (full.ambient_high() - AMBIENT_LOW);
    const bool high = base > full.ambient_high() - near, low = base < AMBIENT_LOW + near;
    if (high == low) return std::nullopt;
    ProcessModel far = nominal;
    far.base = high ? AMBIENT_LOW : full.ambient_high();
    far.gain = nominal.gain + (base - far.base) / output;
    if (!(far.gain > 0.0)) return std::nullopt;
    *std::max_element(far.lags.begin(), far.lags.end()) *= far.gain / nominal.gain;
    return far;
}

// Trailing means over `width` samples (fewer at the start).
std::vector<double> trailing_means(const std::vector<double>& v, std::size_t width) {
    std::vector<double> out(v.size());
    double sum = 0.0;
    for (std::size_t k = 0; k < v.size(); ++k) {
        sum += v[k];
        if (k >= width) sum -= v[k - width];
        out[k] = sum / static_cast<double>(std::min(k + 1, width));
    }
    return out;
}

// The set's members among the walk's points: the nominal, and the models that bound the
// step responses of all of them: the least and the largest gain, and the lowest and the
// highest response at each of EXTREME_TIMES (in whole lag and dead time of the nominal);
// and those with the shortest and longest apparent dead time and the least and most gain
// per lag over it; and those that lag by 112.5, 135, 157.5 and 180 degrees at the lowest
// frequency, and with the most gain there.
constexpr double EXTREME_TIMES[] = {0.1, 0.2, 0.35, 0.5, 0.75, 1.0, 1.5, 2.5, 4.0, 8.0};
constexpr double RESPONSE_STEPS = 200.0;

std::vector<double> responses_at(const ProcessModel& m, double step, const std::vector<std::size_t>& at) {
    const HeldSteps s = held_steps(m.lags, m.dead_time, step);
    Column x{};
    std::vector<double> out;
    std::size_t k = 0;
    for (const std::size_t target : at) {
        for (; k < target; ++k) {
            const double now = k >= s.delay ? 1.0 : 0.0, previous = k >= s.delay + 1 ? 1.0 : 0.0;
            Column in{};
            for (std::size_t i = 0; i < s.lags; ++i) in[i] = s.now[i] * now + s.previous[i] * previous;
            advance(s.lags, s.decay, x, in);
        }
        out.push_back(m.gain * x[s.lags - 1]);
    }
    return out;
}

// Where the model's phase first falls to `phase` (radians, negative), and its magnitude
// there; a frequency of infinity and no magnitude where it never does.
// Bisections on a log scale over ten decades: the frequency to a millionth.
constexpr int PHASE_BISECTIONS = 24;
struct PhasePoint {
    double frequency;
    double magnitude;
};
PhasePoint where_phase(const ProcessModel& m, double phase) {
    const auto phase_at = [&](double w) {
        double p = -w * m.dead_time;
        for (const double lag : m.lags) p -= std::atan(w * lag);
        return p;
    };
    double lo = 1e-7, hi = 1e3;
    if (phase_at(hi) > phase) return {INFINITY, 0.0};
    for (int i = 0; i < PHASE_BISECTIONS; ++i) {
        const double mid = std::sqrt(lo * hi);
        (phase_at(mid) > phase ? lo : hi) = mid;
    }
    double magnitude = m.gain;
    for (const double lag : m.lags) magnitude /= std::hypot(1.0, hi * lag);
    return {hi, magnitude};
}

std::vector<ProcessModel> extremes(const ProcessModel& nominal, const std::vector<ProcessModel>& candidates) {
    const double span = nominal.dead_time + nominal.time_constant();
    const double step = span * EXTREME_TIMES[std::size(EXTREME_TIMES) - 1] / RESPONSE_STEPS;
    std::vector<std::size_t> at;
    for (const double t : EXTREME_TIMES) at.push_back(static_cast<std::size_t>(std::lround(t * span / step)));
    std::vector<std::vector<double>> features;
    for (const ProcessModel& m : candidates) {
        std::vector<double> f = responses_at(m, step, at);
        f.push_back(m.gain);
        // What makes a loop hard to hold, which the envelope alone does not show: a long
        // apparent dead time, and much gain per lag behind it.
        const double lag = *std::max_element(m.lags.begin(), m.lags.end());
        f.push_back(apparent_dead_time(m));
        f.push_back(m.gain * (apparent_dead_time(m) + 1.0) / lag);
        features.push_back(std::move(f));
    }
    std::vector<std::size_t> picked;
    for (std::size_t j = 0; !features.empty() && j < features[0].size(); ++j) {
        std::size_t lo = 0, hi = 0;
        for (std::size_t i = 1; i < features.size(); ++i) {
            if (features[i][j] < features[lo][j]) lo = i;
            if (features[i][j] > features[hi][j]) hi = i;
        }
        for (const std::size_t i : {lo, hi})
            if (std::find(picked.begin(), picked.end(), i) == picked.end()) picked.push_back(i);
    }
    // What makes a loop hard to hold in its own terms: the lowest frequency at which
    // the process lags by five, six and seven sixteenths and by half a turn (where the
    // crossovers of loops that hold it lie), and the most gain there.
    for (const double phase : {-0.625 * PI, -0.75 * PI, -0.875 * PI, -PI}) {
        std::size_t slowest = 0, strongest = 0;
        std::vector<PhasePoint> points;
        for (const ProcessModel& m : candidates) points.push_back(where_phase(m, phase));
        for (std::size_t i = 1; i < points.size(); ++i) {
            if (points[i].frequency < points[slowest].frequency) slowest = i;
            if (points[i].magnitude > points[strongest].magnitude) strongest = i;
        }
        for (const std::size_t i : {slowest, strongest})
            if (std::find(picked.begin(), picked.end(), i) == picked.end()) picked.push_back(i);
    }
    std::vector<ProcessModel> out;
    for (const std::size_t i : picked) out.push_back(candidates[i]);
    return out;
}

// The energy that white noise of unit variance in the output records gives the model's
// PV at rest: the sum of its squared response to one record.
double noise_energy(const ProcessModel& m) {
    const RecordSteps rs = record_steps(m.lags, m.dead_time);
    Column x{};
    double energy = 0.0;
    const auto steps = static_cast<std::size_t>(20.0 * m.time_constant()) + 3;
    for (std::size_t k = 0; k < steps; ++k) {
        // The record enters as `after` one step, `now` the next, `before` the one after.
        Column in{};
        for (std::size_t i = 0; i < rs.lags; ++i)
            in[i] = k == 0 ? rs.after[i] : k == 1 ? rs.now[i] : k == 2 ? rs.before[i] : 0.0;
        advance(rs.lags, rs.decay, x, in);
        energy += x[rs.lags - 1] * x[rs.lags - 1];
    }
    return energy;
}

bool same_model(const ProcessModel& a, const ProcessModel& b) {
    return a.lags == b.lags && a.dead_time == b.dead_time && a.gain == b.gain;
}

// One output the records allow, with its best fit of one lag and the least squared
// error of one lag and of two.
struct InputFit {
    std::vector<double> mv;
    FitPoint first;
    double error;
    FitPoint two;  // the best of two lags, where it was sought
};

// The outputs worth walking: those whose error comes within INPUT_TOLERANCE of the best
// one's; of them the best, and those whose fit of one lag puts the dead time shortest and
// longest (an output whose change the records cannot place trades its time for dead
// time). The best first.
std::vector<InputFit> plausible_inputs(std::vector<InputFit> inputs) {
    std::sort(inputs.begin(), inputs.end(),
              [](const InputFit& a, const InputFit& b) { return a.error < b.error; });
    const double limit = inputs.front().error * (1.0 + INPUT_TOLERANCE);
    std::size_t shortest = 0, longest = 0;
    for (std::size_t i = 1; i < inputs.size() && inputs[i].error <= limit; ++i) {
        if (inputs[i].first.dead_time < inputs[shortest].first.dead_time) shortest = i;
        if (inputs[i].first.dead_time > inputs[longest].first.dead_time) longest = i;
    }
    std::vector<InputFit> out{inputs.front()};
    if (shortest != 0) out.push_back(inputs[shortest]);
    if (longest != 0 && longest != shortest) out.push_back(inputs[longest]);
    return out;
}

// Along the ambient, each point refined from its neighbour nearer the best fit, so that
// the refinement follows the valley out from its floor; for a start at rest, from the
// same shape's free start as well (a loop the window catches moving near its ambient
// trades gain for ambient only so). The points within `bound`.
std::vector<FitPoint> ambient_profile(const WindowFit& fine, const FitPoint& best, double bound) {
    std::vector<FitPoint> seeds{best}, out;
    if (best.start == Start::rest) {
        FitPoint free_start = best;
        free_start.start = Start::free;
        seeds.push_back(fine.refine(fine.evaluate_like(free_start, best.lags, best.dead_time),
                                    PROFILE_REFINE_RATIO, PROFILE_FINEST_FACTOR));
    }
    for (const FitPoint& seed : seeds) {
        const double seed_base = fine.model(seed).base;
        for (const int direction : {-1, 1}) {
            FitPoint held = seed;
            for (int i = direction < 0 ? AMBIENT_PROFILE_POINTS : 0; i >= 0 && i <= AMBIENT_PROFILE_POINTS;
                 i += direction) {
                const double base =
                    AMBIENT_LOW + (fine.ambient_high() - AMBIENT_LOW) * i / AMBIENT_PROFILE_POINTS;
                if ((base - seed_base) * direction <= 0.0) continue;
                held.held_base = base;
                held = fine.refine(fine.evaluate_like(held, held.lags, held.dead_time), PROFILE_REFINE_RATIO,
                                   PROFILE_FINEST_FACTOR);
                if (held.sse <= bound) out.push_back(held);
            }
        }
    }
    return out;
}

}  // namespace

std::optional<ModelSet> identify(const std::vector<Sample>& samples, const ControllerOutput& output,
                                 std::optional<int> control_period) {
    if (samples.size() < 8 || output.output.size() != samples.size()) return std::nullopt;
    std::vector<double> pv(samples.size());
    for (std::size_t k = 0; k < samples.size(); ++k) pv[k] = samples[k].pv;
    const int period = control_period.value_or(0);
    const auto filtered = [&](std::vector<double> v) {
        return period >= 2 ? trailing_means(v, static_cast<std::size_t>(period)) : v;
    };
    pv = filtered(pv);
    if (!(WindowFit(pv, filtered(output.output)).spread() > 0.0)) return std::nullopt;
    // The search runs on block means, and then on blocks short enough for the dynamics it
    // found; the nominal model's figures are those on every sample.
    // The output's first and last plateaus: runs of equal records, which the output may lie
    // anywhere within half a percent of, where the controller's law did not recompute it
    // (a recomputed output's level is pinned by where it crossed the records' steps).
    std::size_t first_end = 0, last_begin = samples.size();
    const bool recorded = 2 * output.recomputed < samples.size();
    while (first_end < samples.size() && samples[first_end].mv == samples.front().mv) ++first_end;
    while (last_begin > 0 && samples[last_begin - 1].mv == samples.back().mv) --last_begin;
    if (!recorded || first_end < MIN_PLATEAU || first_end == samples.size()) first_end = 0;
    if (!recorded || samples.size() - last_begin < MIN_PLATEAU || last_begin == 0)
        last_begin = samples.size();
    const auto blocks_of = [&](const std::vector<double>& mv, std::size_t q) {
        WindowFit fit(block_means(pv, q), block_means(mv, q), static_cast<double>(q));
        fit.set_plateaus(first_end / q, (last_begin + q - 1) / q);
        return fit;
    };
    const std::size_t q = std::max<std::size_t>(1, (samples.size() + COARSE_BLOCKS - 1) / COARSE_BLOCKS);

    // A window that can have begun at rest is taken so (that is how most begin), where
    // the fit at rest is within REST_PREFERENCE of the free one.
    const auto pick = [](const std::array<FitPoint, 2>& fits) {
        const auto& [free_fit, rest_fit] = fits;
        return rest_fit.sse <= free_fit.sse * (1.0 + REST_PREFERENCE) ? rest_fit : free_fit;
    };
    // Every output the records allow (controller_output), each with its best fit of one
    // lag on the coarse blocks; those that one lag explains within TWO_LAG_SCREEN of the
    // best of them also with two (a chain of lags explains its window far better with
    // the further lag), and compared by the better.
    // The other outputs differ from the first one only about the set value's change, which
    // the fit trades for dead time: each is searched from the first one's best fit.
    std::vector<InputFit> inputs;
    std::vector<WindowFit> coarse_fits;
    const auto add_input = [&](std::vector<double> mv) {
        WindowFit coarse = blocks_of(mv, q);
        FitPoint first;
        if (inputs.empty()) {
            first = pick(coarse.best_fits(1));
        } else {
            const FitPoint& from = inputs.front().first;
            std::array<FitPoint, 2> fits;
            for (const Start start : {Start::free, Start::rest})
                fits[start == Start::rest] = coarse.refine(
                    coarse.evaluate(from.lags, 1, from.dead_time, start), ALTERNATIVE_SEARCH_FACTOR);
            first = pick(fits);
        }
        if (!std::isfinite(first.sse)) return;
        inputs.push_back({std::move(mv), first, first.sse, {}});
        coarse_fits.push_back(std::move(coarse));
    };
    add_input(filtered(output.output));
    if (inputs.empty()) return std::nullopt;
    for (const std::vector<double>& other : output.alternatives) add_input(filtered(other));
    double best_one = INFINITY;
    for (const InputFit& in : inputs) best_one = std::min(best_one, in.first.sse);
    // The first output's two lags searched in full, the others' from there.
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i].first.sse > best_one * TWO_LAG_SCREEN) continue;
        const FitPoint& first_two = inputs.front().two;
        inputs[i].two = i > 0 && std::isfinite(first_two.sse)
                            ? coarse_fits[i].refine(coarse_fits[i].evaluate_like(first_two, first_two.lags,
                                                                                 first_two.dead_time),
                                                    ALTERNATIVE_SEARCH_FACTOR, SCREEN_FINEST_FACTOR)
                            : pick(coarse_fits[i].best_fits(2, &inputs[i].first, SCREEN_FINEST_FACTOR));
        inputs[i].error = std::min(inputs[i].error, inputs[i].two.sse);
    }
    if (inputs.empty()) return std::nullopt;
    inputs = plausible_inputs(std::move(inputs));
    // Blocks short enough for the quickest dynamics any output's fit found, the same for
    // all, so that their errors compare.
    std::size_t q_fine = q;
    for (const InputFit& in : inputs)
        q_fine = std::min(
            q_fine,
            static_cast<std::size_t>(std::clamp(
                std::floor((in.first.dead_time + in.first.time_constant() / 10.0) / BLOCKS_PER_DYNAMIC), 1.0,
                double(q))));
    // Shapes beyond one lag: two lags of any ratio, and a chain of four (heater, load,
    // thermowell and sensor), geometric: equal lags, or each a share of the one before.
    // Each searched roughly for both starts; the one picked polished.
    std::vector<WindowFit> fines;
    std::vector<std::array<FitPoint, 3>> shapes;
    // Each shape searched on the coarse blocks, and polished on the fine ones.
    for (const InputFit& in : inputs) {
        const WindowFit coarse = blocks_of(in.mv, q);
        const WindowFit fine = q_fine == q ? coarse : blocks_of(in.mv, q_fine);
        const FitPoint two =
            std::isfinite(in.two.sse) ? in.two : pick(coarse.best_fits(2, &in.first, SEARCH_FINEST_FACTOR));
        const FitPoint four = pick(coarse.best_chain(4, in.first, SEARCH_FINEST_FACTOR));
        const auto polish = [&](const FitPoint& p) {
            return fine.refine(fine.evaluate_like(p, p.lags, p.dead_time), POLISH_FACTOR);
        };
        shapes.push_back({polish(in.first), polish(two), polish(four)});
        fines.push_back(fine);
    }
    std::size_t chosen = 0;
    const FitPoint* best = &shapes[0][0];
    for (std::size_t i = 0; i < shapes.size(); ++i)
        for (const FitPoint& shape : shapes[i])
            if (shape.sse < best->sse) best = &shape, chosen = i;
    const WindowFit& fine = fines[chosen];
    ModelSet set;
    // The nominal model's figures on every sample.
    const WindowFit full(pv, inputs[chosen].mv);
    const FitPoint polished = full.evaluate(best->lags, best->order, best->dead_time, best->start);
    set.effective_samples = effective_samples(fine.residuals(*best));
    // What the best model leaves beyond the measurement's own noise is the shapes' and the
    // records' failing, which no count of samples shrinks: the tolerance is at least that
    // share of its error.
    const double noise = measurement_noise(pv) + MODEL_ERROR_FLOOR * MODEL_ERROR_FLOOR;
    const double unexplained = std::max(0.0, 1.0 - noise * static_cast<double>(full.size()) / polished.sse);
    set.tolerance = std::clamp(std::max(SET_CHI_SQUARE / set.effective_samples, unexplained), MIN_TOLERANCE,
                               std::max(MAX_TOLERANCE, std::min(unexplained, MAX_UNEXPLAINED_TOLERANCE)));
    const double bound = best->sse * (1.0 + set.tolerance) +
                         static_cast<double>(fine.size()) * MODEL_ERROR_FLOOR * MODEL_ERROR_FLOOR;

    set.nominal = full.model(polished);
    set.one_lag = fines[chosen].model(shapes[chosen][0]);
    set.fit = 1.0 - polished.sse / full.spread();
    set.rms_error = std::sqrt(polished.sse / static_cast<double>(full.size()));
    set.at_search_limit = full.at_search_limit(polished);
    const double jitter = output_jitter(samples);
    const double inside = std::max(0.0, static_cast<double>(full.size()) - polished.dead_time);
    set.mv_noise = polished.response_spread > 0.0
                       ? std::min(1.0, jitter * jitter * noise_energy(set.nominal) *
                                           std::max(0.0, inside - 2.0 * polished.time_constant()) /
                                           polished.response_spread)
                       : 1.0;

    // The region within the bound, walked from every shape of every output that reaches
    // it.
    std::vector<ProcessModel> found;
    for (std::size_t i = 0; i < shapes.size(); ++i)
        for (const FitPoint& shape : shapes[i]) {
            if (shape.sse > bound) continue;
            for (const FitPoint& p : walk_region(fines[i], shape, bound))
                if (p.gain > 0.0) found.push_back(fines[i].model(p));
        }
    // The ambient traded for gain: a window whose loop only swings about its set point
    // tells gain over lag, and a set point close to the room's temperature leaves the
    // ambient's bounds wide apart.
    const double ambient_bound =
        best->sse * (1.0 + AMBIENT_TOLERANCE) + (bound - best->sse * (1.0 + set.tolerance));
    for (const FitPoint& p : ambient_profile(fine, *best, std::max(bound, ambient_bound)))
        if (p.gain > 0.0) found.push_back(fine.model(p));
    // Each model found, and the same with its gain, and its times, a margin off either
    // way: what no window of this kind tells apart (see SET_GAIN_MARGIN).
    std::vector<ProcessModel> walked;
    for (const ProcessModel& m : found) {
        walked.push_back(m);
        for (const double f : {1.0 - SET_GAIN_MARGIN, 1.0 + SET_GAIN_MARGIN}) {
            ProcessModel g = m;
            g.gain *= f;
            walked.push_back(g);
        }
        for (const double f : {1.0 - SET_TIME_MARGIN, 1.0 + SET_TIME_MARGIN}) {
            ProcessModel t = m;
            for (double& lag : t.lags) lag *= f;
            t.dead_time *= f;
            walked.push_back(t);
        }
        ProcessModel later = m;
        later.dead_time += RECORD_DEAD_TIME;
        walked.push_back(later);
    }
    // An ambient at a bound of its own is one the window does not pin (a loop that only
    // swings tells gain over lag, not either); where the best model leaves more than
    // UNRELIABLE_ERROR of its error beyond the noise, the error along that valley says more
    // of the records' flaws than of the process, and the model at the ambient's other
    // bound along it joins, its gain over its longest lag, its dead time and lesser lags
    // the nominal's.
    if (unexplained >= UNRELIABLE_ERROR)
        if (const auto far = far_end_of_the_ambient(set.nominal, full)) walked.push_back(*far);
    set.members.push_back(set.nominal);
    walked.push_back(set.nominal);
    for (const ProcessModel& m : extremes(set.nominal, walked))
        if (!same_model(m, set.nominal)) set.members.push_back(m);
    return set;
}

ModelVerdict judge_set(const ModelSet& set) {
    if (set.mv_noise > MAX_MV_NOISE) return ModelVerdict::noisy_output;
    if (!(set.nominal.gain > 0.0) || set.at_search_limit || !(set.fit >= MIN_FIT))
        return ModelVerdict::poor_fit;
    return ModelVerdict::credible;
}

}  // namespace tuner
