#include "fopdt_fit.h"

#include <algorithm>
#include <cmath>

namespace tuner {
namespace {

// Search limits and steps, seconds.
constexpr double T_MIN = 1.0;
constexpr double T_MAX = 50000.0;
constexpr double COARSE_T_RATIO = 1.6;
constexpr double FINEST_D_STEP = 0.1;
constexpr double FINEST_T_FACTOR = 1.002;
// Along a profile each point starts from its neighbour's best, a step this share of
// the time constant (or dead time) away.
constexpr double PROFILE_LOG_STEP = 0.02;
constexpr int REFINED_STARTS = 4;
constexpr int POLISHED_STARTS = 2;
// The coarse search runs on block means of at most COARSE_SAMPLES blocks.
constexpr std::size_t COARSE_SAMPLES = 1200;
constexpr double FINE_T_RATIO = 1.3;
constexpr double FINE_D_RATIO = 1.25;
// The first step of the refinement on the window itself, from a point found on its
// block means.
constexpr double POLISH_T_RATIO = 1.05;

// Residual autocorrelations are summed up to this lag, or to the first that falls
// below zero.
constexpr std::size_t MAX_CORRELATION_LAG = 2000;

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

// The discretised lag for a time constant and dead time. The records are taken one
// second apart, and the output moves between them (the controller updates it ten
// times a second): it is taken as the straight line between its records. With
// a = exp(-1/T) the unit-gain lag of that output delayed by L = d + f (d whole,
// 0 <= f < 1) is
//   x[k+1] = a x[k] + c_prev MV[k-d-1] + c_now MV[k-d] + c_next MV[k-d+1],
// the weights being the integrals of the lag's impulse response over the parts of
// the second that each record's line covers; they sum to 1 - a. The model is
// PV[k] = base + gain x[k] + c p[k] + e a^k: p is the same lag driven by 1 wherever
// the delayed index lies before the window (c stands for the output before it) and
// e a^k the lag's unknown state at the window's start.
struct Lag {
    Lag(double time_constant, double dead_time)
        : a(std::exp(-1.0 / time_constant)), d(static_cast<std::size_t>(dead_time)) {
        const double f = dead_time - static_cast<double>(d);
        // Over the second from k to k+1, at s seconds into it, the impulse response
        // weighs the input by exp(-(1 - s) / T) / T; the delayed input is the line
        // from MV[k-d-1] to MV[k-d] for s < f and from MV[k-d] to MV[k-d+1] after.
        // Four-point Gauss-Legendre is exact to rounding for these smooth weights.
        const auto integral = [&](double from, double to, auto&& g) {
            constexpr double X[] = {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563,
                                    0.8611363115940526};
            constexpr double W[] = {0.3478548451374538, 0.6521451548625461, 0.6521451548625461,
                                    0.3478548451374538};
            double sum = 0.0;
            for (int i = 0; i < 4; ++i) {
                const double s = (from + to) / 2.0 + (to - from) / 2.0 * X[i];
                sum += W[i] * std::exp(-(1.0 - s) / time_constant) / time_constant * g(s);
            }
            return sum * (to - from) / 2.0;
        };
        c_prev = integral(0.0, f, [&](double s) { return f - s; });
        c_now = integral(0.0, f, [&](double s) { return 1.0 - f + s; }) +
                integral(f, 1.0, [&](double s) { return 1.0 - s + f; });
        c_next = integral(f, 1.0, [&](double s) { return s - f; });
        // The variance that white noise of unit variance in MV gives x at rest: the
        // energy of the impulse response c_next, a c_next + c_now, then a^n (a h1 + c_prev).
        const double h1 = a * c_next + c_now, h2 = a * h1 + c_prev;
        noise_gain = c_next * c_next + h1 * h1 + h2 * h2 / (1.0 - a * a);
    }
    double a;
    std::size_t d;
    double c_prev, c_now, c_next;
    double noise_gain;
};

// One second of the lag x and of the lag p of the output before the window; `u`
// holds the centred outputs with the last one repeated once past the window.
inline void step_lag(const Lag& lag, const double* u, std::size_t k, std::size_t d, double& x, double& p) {
    // Records k-d-1, k-d and k-d+1, each either in the window or before it.
    const bool prev_in = k >= d + 1, now_in = k >= d, next_in = k + 1 >= d;
    x = lag.a * x + (prev_in ? lag.c_prev * u[k - d - 1] : 0.0) + (now_in ? lag.c_now * u[k - d] : 0.0) +
        (next_in ? lag.c_next * u[k + 1 - d] : 0.0);
    p = lag.a * p + (prev_in ? 0.0 : lag.c_prev) + (now_in ? 0.0 : lag.c_now) + (next_in ? 0.0 : lag.c_next);
}

}  // namespace

WindowFitter::WindowFitter(const std::vector<Sample>& samples, double seconds_per_sample)
    : samples_(samples) {
    const auto n = static_cast<double>(samples.size());
    const std::vector<double> outputs = unstepped_outputs(samples);
    for (std::size_t k = 0; k < samples.size(); ++k) {
        pv_mean_ += samples[k].pv;
        mv_mean_ += outputs[k];
    }
    pv_mean_ /= n;
    mv_mean_ /= n;
    for (const Sample& s : samples) spread_ += (s.pv - pv_mean_) * (s.pv - pv_mean_);
    const double jitter = output_jitter(samples);
    mv_noise_variance_ = jitter * jitter;
    dead_time_limit_ = std::min(MAX_DEAD_TIME / seconds_per_sample, std::floor(n / 2.0));
    for (std::size_t k = 0; k < samples.size(); ++k) {
        centred_pv_.push_back(samples[k].pv - pv_mean_);
        centred_mv_.push_back(outputs[k] - mv_mean_);
    }
    centred_mv_.push_back(centred_mv_.back());  // the output past the window held at its last record
}

// Least squares over weights bound to w = map v + shift (v the free weights, `free`
// of them): the reduced normal equations map' m map v = map' (b - m shift).
WindowFitter::Solution WindowFitter::solve_mapped(const Normal& m, const Vector& b, double yy,
                                                  const Normal& map, std::size_t free, const Vector& shift) {
    Normal reduced{};
    Vector rhs{};
    Vector m_shift{};
    for (std::size_t i = 0; i < BASES; ++i)
        for (std::size_t j = 0; j < BASES; ++j) m_shift[i] += m[i][j] * shift[j];
    double shift_energy = 0.0, b_shift = 0.0;
    for (std::size_t i = 0; i < BASES; ++i) {
        shift_energy += shift[i] * m_shift[i];
        b_shift += b[i] * shift[i];
    }
    for (std::size_t r = 0; r < free; ++r) {
        for (std::size_t c = 0; c < free; ++c)
            for (std::size_t i = 0; i < BASES; ++i)
                for (std::size_t j = 0; j < BASES; ++j) reduced[r][c] += map[i][r] * m[i][j] * map[j][c];
        for (std::size_t i = 0; i < BASES; ++i) rhs[r] += map[i][r] * (b[i] - m_shift[i]);
    }
    const Vector v = solve_normal(reduced, rhs);
    Solution out{shift, yy - 2.0 * b_shift + shift_energy};
    for (std::size_t r = 0; r < free; ++r) out.sse -= v[r] * rhs[r];
    for (std::size_t i = 0; i < BASES; ++i)
        for (std::size_t r = 0; r < free; ++r) out.w[i] += map[i][r] * v[r];
    out.sse = std::max(0.0, out.sse);
    return out;
}

// The weights of the least squares, held where they would make a heater no physics
// allows: the output before the window within 0~100 %, and the ambient (PV at no
// output) within AMBIENT_LOW~AMBIENT_HIGH. A window that shows only fast swings (a loop
// swinging under tight settings) tells gain over time constant but hardly either
// alone; the ambient bound pins the gain there from where PV rests and the output that
// holds it.
WindowFitter::Solution WindowFitter::solve_bounded(const Normal& m, const Vector& b, double yy,
                                                   Start start) const {
    const auto before = [&](const Vector& w) { return w[1] != 0.0 ? mv_mean_ + w[2] / w[1] : mv_mean_; };
    const auto base = [&](const Vector& w) { return pv_mean_ + w[0] - w[1] * mv_mean_; };
    const auto outside = [](double v, double lo, double hi) { return !(v >= lo && v <= hi); };
    const bool has_before = m[2][2] > 0.0;
    const bool rest = start == Start::rest;
    // Free weights in order: offset (unless the ambient is held), gain, output before
    // the window (unless held), state at the start (unless at rest: then the state the
    // output before the window holds, the same weight as that output's).
    const auto solve = [&](bool hold_base, double held_base, bool hold_before, double held_before) {
        Normal map{};
        Vector shift{};
        std::size_t col = 0;
        if (hold_base)
            shift[0] = held_base - pv_mean_;
        else
            map[0][col++] = 1.0;
        const std::size_t gain_col = col++;
        map[1][gain_col] = 1.0;
        if (hold_base) map[0][gain_col] = mv_mean_;  // the offset follows the gain
        std::size_t before_col = gain_col;
        if (hold_before) {
            map[2][gain_col] = held_before;
        } else {
            before_col = col++;
            map[2][before_col] = 1.0;
        }
        if (rest)
            map[3][before_col] = hold_before ? held_before : 1.0;
        else
            map[3][col++] = 1.0;
        return solve_mapped(m, b, yy, map, col, shift);
    };
    Solution s = solve(false, 0.0, false, 0.0);
    bool hold_before = has_before && outside(before(s.w), OUTPUT_LOW, OUTPUT_HIGH);
    bool hold_base = outside(base(s.w), AMBIENT_LOW, AMBIENT_HIGH);
    const double held_before = std::clamp(before(s.w), OUTPUT_LOW, OUTPUT_HIGH) - mv_mean_;
    const double held_base = std::clamp(base(s.w), AMBIENT_LOW, AMBIENT_HIGH);
    for (int pass = 0; pass < 2 && (hold_before || hold_base); ++pass) {
        s = solve(hold_base, held_base, hold_before, held_before);
        const bool before_out = has_before && outside(before(s.w), OUTPUT_LOW, OUTPUT_HIGH);
        const bool base_out = outside(base(s.w), AMBIENT_LOW, AMBIENT_HIGH);
        if (!(before_out && !hold_before) && !(base_out && !hold_base)) break;
        hold_before = hold_before || before_out;
        hold_base = hold_base || base_out;
    }
    return s;
}

// PV and MV are taken about their means, which keeps the sums well conditioned and
// changes nothing else (a constant output adds a combination of 1, p and a^k).
WindowFitter::Sums WindowFitter::sums(double time_constant, double dead_time) const {
    const Lag lag(time_constant, dead_time);
    const double a = lag.a;
    const std::size_t d = lag.d;
    const double* u = centred_mv_.data();
    const double* y = centred_pv_.data();
    const std::size_t n = centred_pv_.size();
    // Sums of the normal equations for the bases (1, x, p, a^k) and the target y,
    // kept as plain scalars: this loop is nearly all the work of a fit.
    double s11 = 0, s1x = 0, s1p = 0, s1e = 0, sxx = 0, sxp = 0, sxe = 0, spp = 0, spe = 0, see = 0;
    double b1 = 0, bx = 0, bp = 0, be = 0, yy = 0;
    double x = 0.0, p = 0.0, e = 1.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double yk = y[k];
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
        b1 += yk;
        bx += x * yk;
        bp += p * yk;
        be += e * yk;
        yy += yk * yk;
        step_lag(lag, u, k, d, x, p);
        e *= a;
    }
    Sums out;
    out.m = {{{s11, s1x, s1p, s1e}, {s1x, sxx, sxp, sxe}, {s1p, sxp, spp, spe}, {s1e, sxe, spe, see}}};
    out.b = {b1, bx, bp, be};
    out.yy = yy;
    out.time_constant = time_constant;
    out.dead_time = dead_time;
    // Samples past the dead time see the output's noise, growing to its rest level;
    // that noise's share of the simulated response's variation.
    const double x_spread = sxx - s1x * s1x / s11;
    const double inside = static_cast<double>(n > d ? n - d : 0);
    const double settling = (1.0 - std::pow(a, 2.0 * inside)) / (1.0 - a * a);
    const double noise_sum = lag.noise_gain * std::max(0.0, inside - settling);
    out.mv_noise = x_spread > 0.0 ? std::min(1.0, mv_noise_variance_ * noise_sum / x_spread) : 1.0;
    return out;
}

FitPoint WindowFitter::point(const Sums& sums, Start start) const {
    const Solution fitted = solve_bounded(sums.m, sums.b, sums.yy, start);
    FitPoint t;
    t.time_constant = sums.time_constant;
    t.dead_time = sums.dead_time;
    t.sse = fitted.sse;
    t.gain = fitted.w[1];
    t.mv_noise = sums.mv_noise;
    t.weights = fitted.w;
    t.start = start;
    return t;
}

FitPoint WindowFitter::evaluate(double time_constant, double dead_time, Start start) const {
    return point(sums(time_constant, dead_time), start);
}

std::vector<double> WindowFitter::residuals(const FitPoint& point) const {
    const Lag lag(point.time_constant, point.dead_time);
    const auto& w = point.weights;
    std::vector<double> out;
    out.reserve(centred_pv_.size());
    double x = 0.0, p = 0.0, e = 1.0;
    for (std::size_t k = 0; k < centred_pv_.size(); ++k) {
        out.push_back(centred_pv_[k] - (w[0] + w[1] * x + w[2] * p + w[3] * e));
        step_lag(lag, centred_mv_.data(), k, lag.d, x, p);
        e *= lag.a;
    }
    return out;
}

// Pattern search from `best`: tries a step each way along the axes that move and, with
// both, along the valley where a longer dead time goes with a shorter time constant
// (and across it); keeps a better point, halves the steps (on the log scale for the
// time constant) when none helps, down to FINEST_D_STEP of dead time and
// FINEST_T_FACTOR of time constant.
FitPoint WindowFitter::refine(FitPoint best, Moving moving, double first_ratio, double finest_factor,
                              double finest_step) const {
    const bool t_moves = moving != Moving::dead_time, d_moves = moving != Moving::time_constant;
    double factor = t_moves ? first_ratio : 1.0;
    const double first_step = first_ratio >= COARSE_T_RATIO ? best.dead_time / 3.0 : best.dead_time / 20.0;
    double step = d_moves ? std::max(finest_step, std::round(first_step)) : 0.0;
    int last = -1;  // the move that helped last round
    for (int round = 0; round < 400; ++round) {
        int moved = -1;
        const double t = best.time_constant, d = best.dead_time;
        const std::array<std::pair<double, double>, 8> moves{{{t * factor, d},
                                                              {t / factor, d},
                                                              {t, d + step},
                                                              {t, d - step},
                                                              {t / factor, d + step},
                                                              {t * factor, d - step},
                                                              {t * factor, d + step},
                                                              {t / factor, d - step}}};
        for (std::size_t i = 0; i < moves.size(); ++i) {
            const auto [to_t, to_d] = moves[i];
            if ((to_t == t && to_d == d) || to_t < T_MIN || to_t > T_MAX || to_d < 0.0 ||
                to_d > dead_time_limit_)
                continue;
            if ((to_t != t && !t_moves) || (to_d != d && !d_moves)) continue;
            const FitPoint trial = evaluate(to_t, to_d, best.start);
            if (trial.sse < best.sse) {
                best = trial;
                moved = static_cast<int>(i);
            }
        }
        if (moved >= 0) {
            // The same way twice running: a longer stride, up to the first one.
            if (moved == last) {
                factor = std::min(std::max(first_ratio, COARSE_T_RATIO), factor * factor);
                step *= 2.0;
            }
            last = moved;
            continue;
        }
        last = -1;
        if ((!t_moves || factor < finest_factor) && (!d_moves || step <= finest_step)) break;
        if (t_moves) factor = std::max(1.001, std::sqrt(factor));
        if (d_moves) step = std::max(finest_step, step / 2.0);
    }
    return best;
}

// The grid's best time constant for each dead time makes a profile along the dead
// time; each of its local minima is a valley of its own (a heat-up can be explained
// by a long dead time with a short lag and by a short one with a long lag). The grid
// and a first refinement of its REFINED_STARTS best valleys run on block means of the
// window, which keep its shape at a fraction of the cost; the POLISHED_STARTS best are
// refined on the window itself.
std::array<FitPoint, 2> WindowFitter::best_fits() const {
    const std::size_t n = samples_.size();
    const std::size_t q = std::max<std::size_t>(1, (n + COARSE_SAMPLES - 1) / COARSE_SAMPLES);
    std::vector<Sample> blocks;
    for (std::size_t i = 0; i + q <= n; i += q) {
        Sample mean{0.0, 0.0};
        for (std::size_t j = i; j < i + q; ++j) {
            mean.pv += samples_[j].pv;
            mean.mv += samples_[j].mv;
        }
        blocks.push_back({mean.pv / static_cast<double>(q), mean.mv / static_cast<double>(q)});
    }
    const double unit = static_cast<double>(q);
    const WindowFitter coarse(blocks, unit);
    std::vector<double> dead_times{0.0};
    for (double d = 1.0; d <= dead_time_limit_; d *= FINE_D_RATIO) {
        const double whole = std::round(d);
        if (whole != dead_times.back() && whole <= dead_time_limit_) dead_times.push_back(whole);
    }
    constexpr std::array<Start, 2> STARTS{Start::free, Start::rest};
    std::array<std::vector<FitPoint>, 2> column_best;
    for (auto& c : column_best) c.resize(dead_times.size());
    for (std::size_t i = 0; i < dead_times.size(); ++i)
        for (double t = T_MIN; t <= T_MAX; t *= FINE_T_RATIO) {
            const Sums at = coarse.sums(t / unit, dead_times[i] / unit);
            for (std::size_t s = 0; s < STARTS.size(); ++s) {
                const FitPoint p = coarse.point(at, STARTS[s]);
                if (p.sse < column_best[s][i].sse) column_best[s][i] = p;
            }
        }
    std::array<FitPoint, 2> out;
    const auto by_error = [](const FitPoint& a, const FitPoint& b) { return a.sse < b.sse; };
    for (std::size_t s = 0; s < STARTS.size(); ++s) {
        const std::vector<FitPoint>& columns = column_best[s];
        std::vector<FitPoint> minima;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const bool below_left = i == 0 || columns[i].sse <= columns[i - 1].sse;
            const bool below_right = i + 1 == columns.size() || columns[i].sse <= columns[i + 1].sse;
            if (below_left && below_right) minima.push_back(columns[i]);
        }
        const auto starts = std::min<std::size_t>(REFINED_STARTS, minima.size());
        std::partial_sort(minima.begin(), minima.begin() + static_cast<std::ptrdiff_t>(starts), minima.end(),
                          by_error);
        minima.resize(starts);
        for (FitPoint& m : minima)
            m = coarse.refine(m, Moving::both, COARSE_T_RATIO, FINEST_T_FACTOR, FINEST_D_STEP);
        std::sort(minima.begin(), minima.end(), by_error);
        for (std::size_t i = 0; i < std::min<std::size_t>(POLISHED_STARTS, minima.size()); ++i) {
            const double t = std::clamp(minima[i].time_constant * unit, T_MIN, T_MAX);
            const double d = std::clamp(minima[i].dead_time * unit, 0.0, dead_time_limit_);
            const FitPoint refined = refine(evaluate(t, d, STARTS[s]), Moving::both, POLISH_T_RATIO,
                                            FINEST_T_FACTOR, FINEST_D_STEP);
            if (refined.sse < out[s].sse) out[s] = refined;
        }
    }
    return out;
}

// The least squared error along one axis from `from`, by parabolas through three
// points: the bracket widens by doublings until its middle point is the lowest, then
// the parabola's vertex is tried, and once more with the bracket narrowed around the
// better point. The error is smooth near its least value, where a profile's points
// lie, so a few evaluations do.
template <typename At>
FitPoint WindowFitter::line_minimum(double x, double h, double lowest, double highest, const At& at) const {
    FitPoint mid = at(x);
    for (int narrowing = 0; narrowing < 2; ++narrowing) {
        FitPoint lo = x - h >= lowest ? at(x - h) : FitPoint{},
                 hi = x + h <= highest ? at(x + h) : FitPoint{};
        for (int widening = 0; widening < 20 && (lo.sse < mid.sse || hi.sse < mid.sse); ++widening) {
            const bool up = hi.sse < lo.sse;
            x += up ? h : -h;
            (up ? lo : hi) = mid;
            mid = up ? hi : lo;
            h *= 2.0;
            FitPoint& next = up ? hi : lo;
            const double to = x + (up ? h : -h);
            next = to >= lowest && to <= highest ? at(to) : FitPoint{};
        }
        const double curvature = lo.sse - 2.0 * mid.sse + hi.sse;
        if (!(curvature > 0.0) || !std::isfinite(curvature)) break;
        const double vertex = std::clamp(x + h * (lo.sse - hi.sse) / (2.0 * curvature), lowest, highest);
        const FitPoint tried = at(vertex);
        if (tried.sse < mid.sse) {
            mid = tried;
            x = vertex;
        }
        h /= 4.0;
    }
    return mid;
}

FitPoint WindowFitter::best_at_dead_time(double dead_time, const FitPoint& from) const {
    return line_minimum(std::log(from.time_constant), PROFILE_LOG_STEP, std::log(T_MIN), std::log(T_MAX),
                        [&](double log_t) { return evaluate(std::exp(log_t), dead_time, from.start); });
}

FitPoint WindowFitter::best_at_time_constant(double time_constant, const FitPoint& from) const {
    return line_minimum(from.dead_time, std::max(FINEST_D_STEP, from.dead_time * PROFILE_LOG_STEP), 0.0,
                        dead_time_limit_, [&](double d) { return evaluate(time_constant, d, from.start); });
}

bool WindowFitter::at_search_limit(const FitPoint& point) const {
    return point.time_constant <= T_MIN * 1.01 || point.dead_time >= dead_time_limit_;
}

Fopdt WindowFitter::model(const FitPoint& point) const {
    Fopdt m{point.gain, point.time_constant, point.dead_time};
    m.fit = 1.0 - point.sse / spread_;
    m.rms_error = std::sqrt(point.sse / static_cast<double>(samples_.size()));
    m.mv_noise = point.mv_noise;
    m.at_search_limit = at_search_limit(point);
    // At rest with output u the lag x is u less the mean output, so PV rests at
    // pv_mean + offset + gain (u - mv_mean).
    m.base = pv_mean_ + point.weights[0] - point.gain * mv_mean_;
    return m;
}

namespace {

// The number of samples over the integrated autocorrelation time of the residuals.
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

// Walks from `best` along one parameter, each way, to the last point whose best
// squared error stays within `bound`: by steps that double while inside, then halve
// back to the finest. `at(value, from)` gives the best point with the parameter held
// at value; `value_of` reads it; `up`/`down` move a value by a step.
template <typename At, typename ValueOf, typename Move>
FitPoint profile_end(const FitPoint& best, double bound, double first_step, double finest, double lowest,
                     double highest, const At& at, const ValueOf& value_of, const Move& move) {
    FitPoint inside = best;
    double step = first_step;
    while (true) {
        const double to = move(value_of(inside), step);
        if (to < lowest || to > highest) break;
        const FitPoint next = at(to, inside);
        if (next.sse > bound) break;
        inside = next;
        step *= 2.0;
    }
    for (step /= 2.0; step >= finest; step /= 2.0) {
        const double to = move(value_of(inside), step);
        if (to < lowest || to > highest) continue;
        const FitPoint next = at(to, inside);
        if (next.sse <= bound) inside = next;
    }
    return inside;
}

}  // namespace

std::optional<FopdtFit> fit_fopdt(const std::vector<Sample>& samples) {
    if (samples.size() < 8) return std::nullopt;
    const WindowFitter fitter(samples);
    if (!(fitter.spread() > 0.0)) return std::nullopt;
    // A window that can have begun at rest is taken so (that is how most begin), where
    // the fit at rest is within VALLEY_TOLERANCE of the free one; the other stays a
    // model the window cannot rule out.
    const auto [free_fit, rest_fit] = fitter.best_fits();
    const bool at_rest = rest_fit.sse <= free_fit.sse * (1.0 + VALLEY_TOLERANCE);
    const FitPoint& best = at_rest ? rest_fit : free_fit;
    if (!std::isfinite(best.sse)) return std::nullopt;

    ModelSpread spread{};
    spread.effective_samples = effective_samples(fitter.residuals(best));
    spread.tolerance = std::min(SPREAD_CHI_SQUARE / spread.effective_samples, VALLEY_TOLERANCE);
    const double bound = best.sse * (1.0 + spread.tolerance);
    const auto dead_time_at = [&](double d, const FitPoint& from) {
        return fitter.best_at_dead_time(d, from);
    };
    const auto dead_time_of = [](const FitPoint& p) { return p.dead_time; };
    const auto time_constant_at = [&](double t, const FitPoint& from) {
        return fitter.best_at_time_constant(t, from);
    };
    const auto log_time_constant_of = [](const FitPoint& p) { return std::log(p.time_constant); };
    const auto log_time_constant_at = [&](double log_t, const FitPoint& from) {
        return time_constant_at(std::exp(log_t), from);
    };
    const auto plus = [](double v, double step) { return v + step; };
    const auto minus = [](double v, double step) { return v - step; };
    const double d_step = std::max(0.5, best.dead_time / 10.0);
    const FitPoint ends[] = {
        profile_end(best, bound, d_step, FINEST_D_STEP, 0.0, fitter.dead_time_limit(), dead_time_at,
                    dead_time_of, minus),
        profile_end(best, bound, d_step, FINEST_D_STEP, 0.0, fitter.dead_time_limit(), dead_time_at,
                    dead_time_of, plus),
        profile_end(best, bound, 0.05, 0.005, std::log(T_MIN), std::log(T_MAX), log_time_constant_at,
                    log_time_constant_of, minus),
        profile_end(best, bound, 0.05, 0.005, std::log(T_MIN), std::log(T_MAX), log_time_constant_at,
                    log_time_constant_of, plus),
        // How far the valley of gain and time constant reaches, each way, where the
        // window shows only part of the process.
        profile_end(best, best.sse * (1.0 + VALLEY_TOLERANCE), std::log(2.0), 0.1, std::log(T_MIN),
                    std::log(T_MAX), log_time_constant_at, log_time_constant_of, minus),
        profile_end(best, best.sse * (1.0 + VALLEY_TOLERANCE), std::log(2.0), 0.1, std::log(T_MIN),
                    std::log(T_MAX), log_time_constant_at, log_time_constant_of, plus),
    };
    const Fopdt model = fitter.model(best);
    std::vector<Fopdt> others;
    for (const FitPoint& end : ends)
        if (!(end.time_constant == best.time_constant && end.dead_time == best.dead_time))
            others.push_back(fitter.model(end));
    if (at_rest) others.push_back(fitter.model(free_fit));
    // Where the window would put the ambient beyond a bound, the bound pins the gain;
    // the gain the other bound gives, with the same gain over time constant, is as
    // likely.
    const bool held = model.base <= AMBIENT_LOW || model.base >= AMBIENT_HIGH;
    if (held && fitter.mean_output() > 0.0) {
        const double level = model.base + model.gain * fitter.mean_output();
        const double other = model.base <= AMBIENT_LOW ? AMBIENT_HIGH : AMBIENT_LOW;
        Fopdt m = model;
        m.gain = (level - other) / fitter.mean_output();
        m.time_constant *= m.gain / model.gain;
        m.base = other;
        if (m.gain > 0.0) others.push_back(m);
    }
    spread.gain = {model.gain, model.gain};
    spread.time_constant = {model.time_constant, model.time_constant};
    spread.dead_time = {model.dead_time, model.dead_time};
    for (const Fopdt& m : others) {
        spread.gain = {std::min(spread.gain.low, m.gain), std::max(spread.gain.high, m.gain)};
        spread.time_constant = {std::min(spread.time_constant.low, m.time_constant),
                                std::max(spread.time_constant.high, m.time_constant)};
        spread.dead_time = {std::min(spread.dead_time.low, m.dead_time),
                            std::max(spread.dead_time.high, m.dead_time)};
        const bool repeated =
            std::any_of(spread.extremes.begin(), spread.extremes.end(), [&](const Fopdt& o) {
                return o.time_constant == m.time_constant && o.dead_time == m.dead_time && o.gain == m.gain;
            });
        if (!repeated) spread.extremes.push_back(m);
    }
    return FopdtFit{model, spread};
}

ModelVerdict judge_model(const Fopdt& model) {
    if (model.mv_noise > MAX_MV_NOISE) return ModelVerdict::noisy_output;
    if (!(model.gain > 0.0) || model.at_search_limit || !(model.fit >= MIN_FIT))
        return ModelVerdict::poor_fit;
    return ModelVerdict::credible;
}

}  // namespace tuner
