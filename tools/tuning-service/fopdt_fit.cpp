#include "fopdt_fit.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tuner {
namespace {

// Search limits and steps, seconds.
constexpr double T_MIN = 1.0;
constexpr double T_MAX = 50000.0;
constexpr double D_MAX = 900.0;
constexpr double COARSE_T_RATIO = 1.6;
constexpr double COARSE_D_RATIO = 1.5;
constexpr double FINEST_D_STEP = 0.1;
constexpr int REFINED_STARTS = 3;

// One point of the search and what the least squares gave there.
struct Trial {
    double time_constant = 0.0;
    double dead_time = 0.0;
    double sse = INFINITY;  // squared simulation error, degC^2
    double gain = 0.0;
    double mv_noise = 0.0;  // share of the simulated response's variation that is MV noise
};

constexpr std::size_t BASES = 4;
using Normal = std::array<std::array<double, BASES>, BASES>;
using Vector = std::array<double, BASES>;

// Solves the normal equations m x = b of a least-squares fit by elimination, leaving
// at zero the weight of a basis signal that is zero or a combination of the others
// (the output before the window when there is no dead time).
Vector solve_normal(Normal m, Vector b) {
    std::array<bool, BASES> used{};
    double scale = 0.0;
    for (std::size_t i = 0; i < BASES; ++i) scale = std::max(scale, m[i][i]);
    for (std::size_t col = 0; col < BASES; ++col) {
        if (!(m[col][col] > 1e-12 * scale)) continue;
        used[col] = true;
        for (std::size_t r = col + 1; r < BASES; ++r) {
            const double f = m[r][col] / m[col][col];
            for (std::size_t c = col; c < BASES; ++c) m[r][c] -= f * m[col][c];
            b[r] -= f * b[col];
        }
    }
    Vector x{};
    for (std::size_t i = BASES; i-- > 0;) {
        if (!used[i]) continue;
        double s = b[i];
        for (std::size_t c = i + 1; c < BASES; ++c) s -= m[i][c] * x[c];
        x[i] = s / m[i][i];
    }
    return x;
}

// Simulation error of the model with time constant T and dead time L over the whole
// window. With one-second steps, a = exp(-1/T) and each recorded output held for the
// second after it, the unit-gain lag of the output delayed by L = d + f (d whole,
// 0 <= f < 1) is
//   x[k+1] = a x[k] + (1 - a^(1-f)) MV[k-d] + (a^(1-f) - a) MV[k-d-1],
// and the model is PV[k] = base + gain x[k] + c p[k] + e a^k: p is the same lag driven
// by 1 wherever the delayed index lies before the window (c stands for the output
// before it) and e a^k the lag's unknown state at the window's start. base, gain, c
// and e follow by linear least squares. PV and MV are taken about their means, which
// keeps the sums well conditioned and changes nothing else (a constant output adds a
// combination of 1, p and a^k).
class Fitter {
  public:
    explicit Fitter(const std::vector<Sample>& samples) : samples_(samples) {
        const auto n = static_cast<double>(samples.size());
        for (const Sample& s : samples) {
            pv_mean_ += s.pv;
            mv_mean_ += s.mv;
        }
        pv_mean_ /= n;
        mv_mean_ /= n;
        for (const Sample& s : samples) spread_ += (s.pv - pv_mean_) * (s.pv - pv_mean_);
        // Half the mean square change of MV over one and over two seconds: white noise
        // adds its variance to both, a step or a slow drift adds to the second about
        // twice what it adds to the first, so 2 V1 - V2 leaves the noise.
        double v1 = 0.0, v2 = 0.0;
        for (std::size_t k = 2; k < samples.size(); ++k) {
            v1 += (samples[k].mv - samples[k - 1].mv) * (samples[k].mv - samples[k - 1].mv);
            v2 += (samples[k].mv - samples[k - 2].mv) * (samples[k].mv - samples[k - 2].mv);
        }
        if (samples.size() > 2) mv_noise_variance_ = std::max(0.0, (v1 - v2 / 2.0) / (n - 2.0));
    }

    // Squared deviation of PV from its mean: the error of a model that explains nothing.
    double spread() const { return spread_; }

    Trial evaluate(double time_constant, double dead_time) const {
        const double a = std::exp(-1.0 / time_constant);
        const auto d = static_cast<std::size_t>(dead_time);
        const double a_rest = std::pow(a, 1.0 - (dead_time - static_cast<double>(d)));
        const double w_now = 1.0 - a_rest;  // weight of MV[k - d]
        const double w_prev = a_rest - a;   // weight of MV[k - d - 1]
        const Sample* s = samples_.data();
        const std::size_t n = samples_.size();
        // Sums of the normal equations for the bases (1, x, p, a^k) and the target y,
        // kept as plain scalars: this loop is nearly all the work of a fit. `noise` is
        // the variance that white noise of unit variance in MV gives x.
        double s11 = 0, s1x = 0, s1p = 0, s1e = 0, sxx = 0, sxp = 0, sxe = 0, spp = 0, spe = 0, see = 0;
        double b1 = 0, bx = 0, bp = 0, be = 0, yy = 0, noise_sum = 0;
        double x = 0.0, p = 0.0, e = 1.0, noise = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            const double y = s[k].pv - pv_mean_;
            s11 += 1.0;
            s1x += x;
            s1p += p;
            s1e += e;
            sxx += x * x;
            sxp += x * p;
            sxe += x * e;
            spp += p * p;
            spe += p * e;
            see += e * e;
            b1 += y;
            bx += x * y;
            bp += p * y;
            be += e * y;
            yy += y * y;
            noise_sum += noise;
            const bool now_in = k >= d, prev_in = k >= d + 1;
            x = a * x + (now_in ? w_now * (s[k - d].mv - mv_mean_) : 0.0) +
                (prev_in ? w_prev * (s[k - d - 1].mv - mv_mean_) : 0.0);
            p = a * p + (now_in ? 0.0 : w_now) + (prev_in ? 0.0 : w_prev);
            noise = a * a * noise + (now_in ? w_now * w_now : 0.0) +
                    (prev_in ? w_prev * w_prev + 2.0 * a * w_now * w_prev : 0.0);
            e *= a;
        }
        const Normal m{
            {{s11, s1x, s1p, s1e}, {s1x, sxx, sxp, sxe}, {s1p, sxp, spp, spe}, {s1e, sxe, spe, see}}};
        const Vector b{b1, bx, bp, be};
        const Vector w = solve_normal(m, b);
        const double explained = w[0] * b[0] + w[1] * b[1] + w[2] * b[2] + w[3] * b[3];
        const double x_spread = sxx - s1x * s1x / s11;
        Trial t{time_constant, dead_time, std::max(0.0, yy - explained), w[1]};
        t.mv_noise = x_spread > 0.0 ? std::min(1.0, mv_noise_variance_ * noise_sum / x_spread) : 1.0;
        return t;
    }

  private:
    const std::vector<Sample>& samples_;
    double pv_mean_ = 0.0;
    double mv_mean_ = 0.0;
    double spread_ = 0.0;
    double mv_noise_variance_ = 0.0;  // percent^2
};

std::vector<double> coarse_dead_times(double limit) {
    std::vector<double> out{0.0};
    for (double d = 1.0; d <= limit; d *= COARSE_D_RATIO) {
        const double whole = std::round(d);
        if (whole != out.back() && whole <= limit) out.push_back(whole);
    }
    return out;
}

// Pattern search from `best`: tries a step each way along both axes and along the
// valley where a longer dead time goes with a shorter time constant (and across it),
// keeps a better point, halves the steps (on the log scale for the time constant)
// when none helps, down to a tenth of a second of dead time and 0.2 % of time
// constant. With `dead_time_fixed` only the time constant moves.
Trial refine(const Fitter& fitter, Trial best, double d_limit, bool dead_time_fixed = false) {
    double factor = COARSE_T_RATIO;
    double step = dead_time_fixed ? 0.0 : std::max(1.0, std::round(best.dead_time / 3.0));
    for (int round = 0; round < 400; ++round) {
        bool moved = false;
        const double t = best.time_constant, d = best.dead_time;
        const std::array<std::pair<double, double>, 8> moves{{{t * factor, d},
                                                              {t / factor, d},
                                                              {t / factor, d + step},
                                                              {t * factor, d - step},
                                                              {t, d + step},
                                                              {t, d - step},
                                                              {t * factor, d + step},
                                                              {t / factor, d - step}}};
        for (std::size_t i = 0; i < (dead_time_fixed ? 2u : moves.size()); ++i) {
            const auto [to_t, to_d] = moves[i];
            if (to_t < T_MIN || to_t > T_MAX || to_d < 0.0 || to_d > d_limit) continue;
            const Trial trial = fitter.evaluate(to_t, to_d);
            if (trial.sse < best.sse) {
                best = trial;
                moved = true;
            }
        }
        if (moved) continue;
        if (factor < 1.002 && step <= FINEST_D_STEP) break;
        factor = std::max(1.001, std::sqrt(factor));
        step = dead_time_fixed ? 0.0 : std::max(FINEST_D_STEP, step / 2.0);
    }
    return best;
}

// The best point of a coarse grid over time constant and dead time, refined from
// the few best grid points so that one narrow valley does not decide alone.
Trial best_fit(const Fitter& fitter, double d_limit) {
    std::vector<Trial> coarse;
    for (double t = T_MIN; t <= T_MAX; t *= COARSE_T_RATIO)
        for (double d : coarse_dead_times(d_limit)) coarse.push_back(fitter.evaluate(t, d));
    const auto starts = std::min<std::size_t>(REFINED_STARTS, coarse.size());
    std::partial_sort(coarse.begin(), coarse.begin() + static_cast<std::ptrdiff_t>(starts), coarse.end(),
                      [](const Trial& a, const Trial& b) { return a.sse < b.sse; });
    Trial best;
    for (std::size_t i = 0; i < starts; ++i) {
        const Trial refined = refine(fitter, coarse[i], d_limit);
        if (refined.sse < best.sse) best = refined;
    }
    return best;
}

// The best time constant for one dead time, searched from `around`.
Trial best_at_dead_time(const Fitter& fitter, double dead_time, double around, double d_limit) {
    return refine(fitter, fitter.evaluate(around, dead_time), d_limit, true);
}

// The longest dead time, with its best time constant, whose squared error stays within
// CAUTIOUS_TOLERANCE of the best fit's: found by doubling steps up from the best fit
// and halving back to FINEST_D_STEP.
Trial longest_credible_dead_time(const Fitter& fitter, const Trial& best, double d_limit) {
    const double bound = best.sse * (1.0 + CAUTIOUS_TOLERANCE);
    Trial inside = best;
    double step = std::max(0.5, best.dead_time / 10.0);
    // Doubling while the error stays within bound...
    while (inside.dead_time + step <= d_limit) {
        const Trial next = best_at_dead_time(fitter, inside.dead_time + step, inside.time_constant, d_limit);
        if (next.sse > bound) break;
        inside = next;
        step *= 2.0;
    }
    // ...then halving the step between the last point inside and the first outside.
    for (step /= 2.0; step >= FINEST_D_STEP; step /= 2.0) {
        if (inside.dead_time + step > d_limit) continue;
        const Trial next = best_at_dead_time(fitter, inside.dead_time + step, inside.time_constant, d_limit);
        if (next.sse <= bound) inside = next;
    }
    return inside;
}

Fopdt to_model(const Trial& t, const Fitter& fitter, std::size_t samples, double d_limit) {
    Fopdt model{t.gain, t.time_constant, t.dead_time};
    model.fit = 1.0 - t.sse / fitter.spread();
    model.rms_error = std::sqrt(t.sse / static_cast<double>(samples));
    model.mv_noise = t.mv_noise;
    model.at_search_limit = t.time_constant <= T_MIN * 1.01 || t.dead_time >= d_limit;
    return model;
}

}  // namespace

std::optional<FopdtFit> fit_fopdt(const std::vector<Sample>& samples) {
    if (samples.size() < 8) return std::nullopt;
    const Fitter fitter(samples);
    if (!(fitter.spread() > 0.0)) return std::nullopt;
    const double d_limit = std::min(D_MAX, static_cast<double>(samples.size() / 4));
    const Trial best = best_fit(fitter, d_limit);
    if (!std::isfinite(best.sse)) return std::nullopt;
    const Trial cautious = longest_credible_dead_time(fitter, best, d_limit);
    return FopdtFit{to_model(best, fitter, samples.size(), d_limit),
                    to_model(cautious, fitter, samples.size(), d_limit)};
}

ModelVerdict judge_model(const Fopdt& model) {
    if (model.mv_noise > MAX_MV_NOISE) return ModelVerdict::noisy_output;
    if (!(model.gain > 0.0) || model.at_search_limit || !(model.fit >= MIN_FIT))
        return ModelVerdict::poor_fit;
    return ModelVerdict::credible;
}

}  // namespace tuner
