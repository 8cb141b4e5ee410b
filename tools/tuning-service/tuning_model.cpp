#include "tuning_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "base/numbers.h"

namespace tuner {
namespace {

// Search limits of the model fit, seconds.
constexpr double T_MIN = 1.0;
constexpr double T_MAX = 50000.0;
constexpr int D_MAX = 900;
constexpr double COARSE_T_RATIO = 1.6;
constexpr double COARSE_D_RATIO = 1.5;
constexpr int REFINED_STARTS = 3;
// Prediction horizon: starts short, then follows the dead time found (4 x, in 20..600 s).
constexpr std::size_t FIRST_HORIZON = 20;
constexpr std::size_t LAST_HORIZON = 600;
constexpr int HORIZON_ROUNDS = 4;

double round_cents(double v) { return std::round(v * 100.0) / 100.0 + 0.0; }  // + 0.0 drops a -0.0

std::optional<double> percent_value(const Map& mv) {
    if (!mv.is_string()) return read_reading(mv);
    std::string text = mv.get<std::string>();
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    if (!text.empty() && text.back() == '%') text.pop_back();
    return read_reading(Map(text));
}

// Solves the symmetric system m * x = b by elimination with partial pivoting;
// false when it is singular (a basis signal that is zero or a copy of another).
template <std::size_t N>
bool solve(std::array<std::array<double, N>, N> m, std::array<double, N> b, std::array<double, N>& x) {
    for (std::size_t col = 0; col < N; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < N; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
        if (std::fabs(m[pivot][col]) < 1e-12) return false;
        std::swap(m[col], m[pivot]);
        std::swap(b[col], b[pivot]);
        for (std::size_t r = col + 1; r < N; ++r) {
            const double f = m[r][col] / m[col][col];
            for (std::size_t c = col; c < N; ++c) m[r][c] -= f * m[col][c];
            b[r] -= f * b[col];
        }
    }
    for (std::size_t i = N; i-- > 0;) {
        double s = b[i];
        for (std::size_t c = i + 1; c < N; ++c) s -= m[i][c] * x[c];
        x[i] = s / m[i][i];
    }
    return true;
}

// One point of the search: its squared prediction error and the gain fitted there.
struct Trial {
    double time_constant = 0.0;
    int dead_time = 0;
    double sse = INFINITY;
    double gain = 0.0;
};

// Multi-step prediction error for one time constant T and dead time d. The window
// is cut into segments of `horizon` samples; each is predicted from its first PV and
// the recorded output alone. With a = exp(-1/T) and one-second steps, at j steps into
// the segment starting at k0:
//   PV[k0 + j] = PV[k0] a^j + base (1 - a^j) + gain x[j] + c p[j]
// where x is the unit-gain lag from zero driven by MV[k0 + j - d] and p the same lag
// driven by 1 where k0 + j - d lies before the window, whose weight c stands for the
// output before the window. base, gain and c follow by linear least squares. Short
// segments keep a model error (an actuator that does not give exactly the recorded
// output) from piling up over the window, as it would in one long simulation.
class Fitter {
  public:
    Fitter(const std::vector<Sample>& samples, std::size_t horizon) : samples_(samples), horizon_(horizon) {}

    Trial evaluate(double time_constant, int dead_time) const {
        const double a = std::exp(-1.0 / time_constant);
        const double step_in = 1.0 - a;
        const Sample* s = samples_.data();
        const std::size_t n = samples_.size();
        const auto d = static_cast<std::size_t>(dead_time);
        // Sums of the normal equations for the basis (1 - a^j, x, p) and the target r,
        // kept as plain scalars: this loop is nearly all the work of a fit.
        double s00 = 0, s01 = 0, s02 = 0, s11 = 0, s12 = 0, s22 = 0, b0 = 0, b1 = 0, b2 = 0, rr = 0;
        for (std::size_t k0 = 0; k0 < n; k0 += horizon_) {
            const std::size_t end = std::min(n, k0 + horizon_);
            const double y0 = s[k0].pv;
            double power = 1.0, x = 0.0, p = 0.0;
            for (std::size_t k = k0; k < end; ++k) {
                const double r = s[k].pv - y0 * power;
                const double f = 1.0 - power;
                s00 += f * f;
                s01 += f * x;
                s02 += f * p;
                s11 += x * x;
                s12 += x * p;
                s22 += p * p;
                b0 += f * r;
                b1 += x * r;
                b2 += p * r;
                rr += r * r;
                const bool before_window = k < d;
                x = a * x + (before_window ? 0.0 : step_in * s[k - d].mv);
                p = a * p + (before_window ? step_in : 0.0);
                power *= a;
            }
        }
        const std::array<std::array<double, 3>, 3> m{{{s00, s01, s02}, {s01, s11, s12}, {s02, s12, s22}}};
        const std::array<double, 3> b{b0, b1, b2};

        Trial t{time_constant, dead_time};
        double explained;
        if (dead_time > 0) {
            std::array<double, 3> theta{};
            if (!solve<3>(m, b, theta)) return t;
            explained = theta[0] * b[0] + theta[1] * b[1] + theta[2] * b[2];
            t.gain = theta[1];
        } else {
            std::array<double, 2> theta{};
            if (!solve<2>({{{m[0][0], m[0][1]}, {m[1][0], m[1][1]}}}, {b[0], b[1]}, theta)) return t;
            explained = theta[0] * b[0] + theta[1] * b[1];
            t.gain = theta[1];
        }
        t.sse = std::max(0.0, rr - explained);
        return t;
    }

  private:
    const std::vector<Sample>& samples_;
    std::size_t horizon_;
};

std::vector<int> coarse_dead_times(int limit) {
    std::vector<int> out{0};
    for (double d = 1.0; d <= limit; d *= COARSE_D_RATIO) {
        const int whole = static_cast<int>(std::lround(d));
        if (whole != out.back() && whole <= limit) out.push_back(whole);
    }
    return out;
}

// Pattern search from `best`: tries a step up and down in each direction, keeps a
// better point, halves the steps (on the log scale for the time constant) when
// neither helps, down to one second of dead time and 0.2 % of time constant.
Trial refine(const Fitter& fitter, Trial best, int d_limit) {
    double factor = COARSE_T_RATIO;
    int step = std::max(1, best.dead_time / 3);
    for (int round = 0; round < 400; ++round) {
        bool moved = false;
        const std::array<std::pair<double, int>, 4> moves{{{best.time_constant * factor, best.dead_time},
                                                           {best.time_constant / factor, best.dead_time},
                                                           {best.time_constant, best.dead_time + step},
                                                           {best.time_constant, best.dead_time - step}}};
        for (const auto& [t, d] : moves) {
            if (t < T_MIN || t > T_MAX || d < 0 || d > d_limit) continue;
            const Trial trial = fitter.evaluate(t, d);
            if (trial.sse < best.sse) {
                best = trial;
                moved = true;
            }
        }
        if (moved) continue;
        if (factor < 1.002 && step == 1) break;
        factor = std::max(1.001, std::sqrt(factor));
        step = std::max(1, step / 2);
    }
    return best;
}

// The best point of a coarse grid over time constant and dead time, refined from
// the few best grid points so that one narrow valley does not decide alone.
Trial best_fit(const Fitter& fitter, int d_limit) {
    std::vector<Trial> coarse;
    for (double t = T_MIN; t <= T_MAX; t *= COARSE_T_RATIO)
        for (int d : coarse_dead_times(d_limit)) coarse.push_back(fitter.evaluate(t, d));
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

}  // namespace

std::optional<double> read_reading(const Map& value) {
    const auto v = _num(value);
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

bool has_excitation(const std::vector<Sample>& samples) {
    if (samples.empty()) return false;
    const auto [mv_lo, mv_hi] = std::minmax_element(
        samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.mv < b.mv; });
    const auto [pv_lo, pv_hi] = std::minmax_element(
        samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.pv < b.pv; });
    return mv_hi->mv - mv_lo->mv >= MIN_MV_SPAN && pv_hi->pv - pv_lo->pv >= MIN_PV_SPAN;
}

std::optional<Fopdt> identify_fopdt(const std::vector<Sample>& samples) {
    if (samples.size() < 8) return std::nullopt;
    const int d_limit = std::min(D_MAX, static_cast<int>(samples.size() / 4));

    // The search covers the whole grid once; a longer horizon then only moves the
    // point found, so that it stays with the dead time the short horizon saw.
    std::size_t horizon = FIRST_HORIZON;
    Trial best = best_fit(Fitter(samples, horizon), d_limit);
    for (int round = 1; round < HORIZON_ROUNDS; ++round) {
        const std::size_t next = std::clamp<std::size_t>(4 * static_cast<std::size_t>(best.dead_time + 1),
                                                         FIRST_HORIZON, LAST_HORIZON);
        if (next == horizon) break;
        horizon = next;
        const Fitter fitter(samples, horizon);
        best = refine(fitter, fitter.evaluate(best.time_constant, best.dead_time), d_limit);
    }

    // Skill against persistence: the model must predict the changes of PV over the
    // horizon much better than "PV stays where it was".
    double persistence = 0.0;
    for (std::size_t k0 = 0; k0 < samples.size(); k0 += horizon)
        for (std::size_t k = k0; k < std::min(samples.size(), k0 + horizon); ++k)
            persistence += (samples[k].pv - samples[k0].pv) * (samples[k].pv - samples[k0].pv);
    if (!std::isfinite(best.sse) || persistence <= 0.0) return std::nullopt;

    const Fopdt model{best.gain, best.time_constant, static_cast<double>(best.dead_time),
                      1.0 - best.sse / persistence};
    const bool at_limit = model.time_constant <= T_MIN * 1.01 || best.dead_time >= d_limit;
    if (!(model.gain > 0.0) || at_limit || !(model.fit >= MIN_FIT)) return std::nullopt;
    return model;
}

PidParams simc_pid(const Fopdt& model, std::optional<int> current_ctl) {
    const double theta = model.dead_time + 0.5;
    const double tau_c = 1.5 * theta;
    const double kc = model.time_constant / (model.gain * (tau_c + theta));  // percent per degC
    const double ti = 8.0 * (tau_c + theta);
    const auto clamp_round = [](double v, int lo, int hi) {
        return static_cast<int>(std::clamp(std::round(v), static_cast<double>(lo), static_cast<double>(hi)));
    };
    const int ctl_limit = clamp_round(std::floor(theta / 3.0), 1, 255);
    int ctl = ctl_limit;
    if (current_ctl && *current_ctl >= 0 && *current_ctl <= 255)
        ctl = *current_ctl == 0 ? 0 : std::min(*current_ctl, ctl_limit);
    return {clamp_round(1000.0 / kc, 1, 9999), clamp_round(ti, 1, 9999), 0, ctl};
}

}  // namespace tuner
