#include "window_fit.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "model/chain_steps.h"

namespace tuner {
namespace {

// Search steps: lags by factors (log scale), dead time in seconds.
constexpr double COARSE_RATIO = 1.6;
constexpr double FINEST_DEAD_STEP = 0.1;
constexpr int MAX_ROUNDS = 400;
// The search of one lag runs over a grid: the lag by GRID_LAG_RATIO, the dead time over 0
// and by GRID_DEAD_RATIO from one step; its REFINED_STARTS best valleys are refined.
constexpr double GRID_LAG_RATIO = 1.4;
constexpr double GRID_DEAD_RATIO = 1.3;
constexpr std::size_t REFINED_STARTS = 2;
// Of a further lag's splits the best REFINED_SPLITS are refined; two equal lags take
// EQUAL_LAGS_OF_ONE of their own in the seed's lag and dead time.
constexpr std::size_t REFINED_SPLITS = 2;
constexpr double EQUAL_LAGS_OF_ONE = 2.0;
// Along a profile each point starts from its neighbour's best, a step this share of the
// lag (or dead time) away.
constexpr double PROFILE_LOG_STEP = 0.02;

using Lags = std::array<double, MAX_LAGS>;

std::size_t bases_of(std::size_t order) { return 3 + order; }

// Solves m x = b by elimination, leaving at zero the weight of a basis that is zero or a
// combination of the others (the output before the window when there is no dead time).
template <typename Normal, typename Vector>
Vector solve_normal(Normal m, Vector b, std::size_t size) {
    std::array<bool, MAX_BASES> used{};
    double scale = 0.0;
    for (std::size_t i = 0; i < size; ++i) scale = std::max(scale, m[i][i]);
    for (std::size_t col = 0; col < size; ++col) {
        if (!(m[col][col] > 1e-12 * scale)) continue;
        used[col] = true;
        for (std::size_t r = col + 1; r < size; ++r) {
            const double f = m[r][col] / m[col][col];
            for (std::size_t c = col; c < size; ++c) m[r][c] -= f * m[col][c];
            b[r] -= f * b[col];
        }
    }
    Vector x{};
    for (std::size_t i = size; i-- > 0;) {
        if (!used[i]) continue;
        double s = b[i];
        for (std::size_t c = i + 1; c < size; ++c) s -= m[i][c] * x[c];
        x[i] = s / m[i][i];
    }
    return x;
}

// Largest first, by insertion: a handful of lags.
Lags sorted(Lags lags, std::size_t order) {
    for (std::size_t i = 1; i < std::min(order, MAX_LAGS); ++i)
        for (std::size_t j = i; j > 0 && lags[j] > lags[j - 1]; --j) std::swap(lags[j], lags[j - 1]);
    return lags;
}

}  // namespace

double FitPoint::time_constant() const {
    double sum = 0.0;
    for (std::size_t i = 0; i < order; ++i) sum += lags[i];
    return sum;
}

std::vector<double> FitPoint::lag_list() const {
    const Lags s = sorted(lags, order);
    return {s.begin(), s.begin() + static_cast<std::ptrdiff_t>(order)};
}

namespace {

double dot(const double* a, const double* b, std::size_t n) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        s0 += a[k] * b[k];
        s1 += a[k + 1] * b[k + 1];
        s2 += a[k + 2] * b[k + 2];
        s3 += a[k + 3] * b[k + 3];
    }
    for (; k < n; ++k) s0 += a[k] * b[k];
    return (s0 + s1) + (s2 + s3);
}

double total(const double* a, std::size_t n) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        s0 += a[k];
        s1 += a[k + 1];
        s2 += a[k + 2];
        s3 += a[k + 3];
    }
    for (; k < n; ++k) s0 += a[k];
    return (s0 + s1) + (s2 + s3);
}

}  // namespace

std::vector<double> block_means(const std::vector<double>& values, std::size_t q) {
    std::vector<double> out;
    for (std::size_t i = 0; i + q <= values.size(); i += q) {
        double sum = 0.0;
        for (std::size_t j = i; j < i + q; ++j) sum += values[j];
        out.push_back(sum / static_cast<double>(q));
    }
    return out;
}

WindowFit::WindowFit(const std::vector<double>& pv, const std::vector<double>& output, double step)
    : step_(step) {
    const auto n = static_cast<double>(pv.size());
    for (std::size_t k = 0; k < pv.size(); ++k) {
        pv_mean_ += pv[k];
        mv_mean_ += output[k];
    }
    pv_mean_ /= n;
    mv_mean_ /= n;
    for (std::size_t k = 0; k < pv.size(); ++k) {
        pv_.push_back(pv[k] - pv_mean_);
        mv_.push_back(output[k] - mv_mean_);
        spread_ += pv_.back() * pv_.back();
    }
    mv_.push_back(mv_.back());  // the output past the window held at its last record
    pv_total_ = total(pv_.data(), pv_.size());
    pv_energy_ = dot(pv_.data(), pv_.data(), pv_.size());
    dead_time_limit_ = std::min(MAX_DEAD_TIME, std::floor(n / 2.0) * step);
    last_begin_ = pv_.size();
    ambient_high_ = std::max(
        AMBIENT_LOW, std::min(AMBIENT_HIGH, *std::min_element(pv.begin(), pv.end()) + AMBIENT_PV_SLACK));
}

// The model is PV[k] = offset + gain x[k] + before p[k] + sum_i state_i z_i[k]: x the chain
// driven by the centred output, p the chain driven by 1 wherever the delayed record
// lies before the window (the output before it), z_i the chain's free response from a
// unit state in lag i. PV and the output are taken about their means, which keeps the
// sums well conditioned and changes nothing else. This is nearly all the work of a fit:
// the bases are simulated first, and their products then summed four at a time, which
// the processor overlaps.
namespace {

// The output over the step before sample j (the line from sample j-1 to j) as the fit
// takes it: before the window the output before it (1 in p, nothing in x), through the
// second before the first record that record's output held (a window's output jumps as
// it begins: a heat-up switched on, a set value changed), then the line. Where a sample
// is the mean of `step` records, it stands for the middle of its records, and of the
// step before the first one, its first record's output holds from a second before that
// record on, the output before the window over the rest.
struct Segment {
    double left, right;  // the centred outputs at the line's ends
    double before;       // the share of the step over which the output before the window applies
};
Segment segment(const double* u, long j, double step) {
    if (j < 0) return {0.0, 0.0, 1.0};
    if (j == 0) {
        const double share = (step + 1.0) / (2.0 * step);
        return {u[0] * share, u[0] * share, 1.0 - share};
    }
    return {u[j - 1], u[j], 0.0};
}

}  // namespace

template <std::size_t N>
WindowFit::Sums WindowFit::sums(const Lags& lags, double dead_time, const double* u) const {
    const RecordSteps rs =
        record_steps({lags.begin(), lags.begin() + static_cast<std::ptrdiff_t>(N)}, dead_time, step_);
    const std::size_t d = rs.delay;
    const std::size_t n = pv_.size();
    constexpr std::size_t B = 3 + N;
    // The bases' series, one after another: x, p, z_1..z_N.
    thread_local std::vector<double> series;
    series.resize((B - 1) * n);
    double* xs = series.data();
    double* ps = xs + n;
    double* zs = ps + n;
    // x and p step by step; z_c[k] is entry c of the last row of decay^k, which a row
    // vector carries forward for all of them at once; p runs freely once the records
    // before the window have passed the dead time: p[k] = row[k - lead] . p(lead).
    std::array<double, N> x{}, p{}, row{};
    row[N - 1] = 1.0;
    const std::size_t lead = std::min(n, d + 2);
    for (std::size_t k = 0; k < lead; ++k) {
        xs[k] = x[N - 1];
        ps[k] = p[N - 1];
        for (std::size_t c = 0; c < N; ++c) zs[c * n + k] = row[c];
        const Segment early = segment(u, static_cast<long>(k) - static_cast<long>(d), step_),
                      late = segment(u, static_cast<long>(k) - static_cast<long>(d) + 1, step_);
        std::array<double, N> nx, np, nr{};
        for (std::size_t i = 0; i < N; ++i) {
            double sx = rs.early_left[i] * early.left + rs.early_right[i] * early.right +
                        rs.late_left[i] * late.left + rs.late_right[i] * late.right;
            double sp = (rs.early_left[i] + rs.early_right[i]) * early.before +
                        (rs.late_left[i] + rs.late_right[i]) * late.before;
            for (std::size_t j = 0; j <= i; ++j) {
                sx += rs.decay[i][j] * x[j];
                sp += rs.decay[i][j] * p[j];
                nr[j] += row[i] * rs.decay[i][j];
            }
            nx[i] = sx;
            np[i] = sp;
        }
        x = nx;
        p = np;
        row = nr;
    }
    std::array<double, N> free_row{};  // the last row of decay^(k - lead)
    free_row[N - 1] = 1.0;
    for (std::size_t k = lead; k < n; ++k) {
        xs[k] = x[N - 1];
        double pk = 0.0;
        for (std::size_t c = 0; c < N; ++c) {
            zs[c * n + k] = row[c];
            pk += free_row[c] * p[c];
        }
        ps[k] = pk;
        const double u0 = u[k - d - 1], u1 = u[k - d], u2 = u[k + 1 - d];
        // In place (decay is lower triangular): the state from its last lag back, the row
        // vectors from their first entry on; copies of whole arrays would wait on their
        // own stores every step.
        for (std::size_t i = N; i-- > 0;) {
            double sx = rs.before[i] * u0 + rs.now[i] * u1 + rs.after[i] * u2;
            for (std::size_t j = 0; j <= i; ++j) sx += rs.decay[i][j] * x[j];
            x[i] = sx;
        }
        for (std::size_t j = 0; j < N; ++j) {
            double r = 0.0, f = 0.0;
            for (std::size_t i = j; i < N; ++i) {
                r += row[i] * rs.decay[i][j];
                f += free_row[i] * rs.decay[i][j];
            }
            row[j] = r;
            free_row[j] = f;
        }
    }
    Sums out{};
    const double* y = pv_.data();
    out.m[0][0] = static_cast<double>(n);
    out.b[0] = pv_total_;
    for (std::size_t i = 1; i < B; ++i) {
        const double* a = series.data() + (i - 1) * n;
        out.m[0][i] = out.m[i][0] = total(a, n);
        out.b[i] = dot(a, y, n);
        for (std::size_t j = i; j < B; ++j)
            out.m[i][j] = out.m[j][i] = dot(a, series.data() + (j - 1) * n, n);
    }
    out.yy = pv_energy_;
    return out;
}

WindowFit::Sums WindowFit::sums_of(const Lags& lags, std::size_t order, double dead_time,
                                   const std::array<double, 2>& offsets) const {
    const double* u = input(offsets);
    switch (order) {
        case 1:
            return sums<1>(lags, dead_time, u);
        case 2:
            return sums<2>(lags, dead_time, u);
        case 3:
            return sums<3>(lags, dead_time, u);
        default:
            return sums<4>(lags, dead_time, u);
    }
}

const double* WindowFit::input(const std::array<double, 2>& offsets) const {
    if (offsets[0] == 0.0 && offsets[1] == 0.0) return mv_.data();
    thread_local std::vector<double> shifted;
    shifted = mv_;
    for (std::size_t k = 0; k < first_end_; ++k) shifted[k] += offsets[0];
    for (std::size_t k = last_begin_; k < shifted.size(); ++k) shifted[k] += offsets[1];
    return shifted.data();
}

void WindowFit::set_plateaus(std::size_t first_end, std::size_t last_begin) {
    first_end_ = std::min(first_end, pv_.size());
    last_begin_ = std::min(std::max(last_begin, first_end_), pv_.size());
}

// Least squares over the weights with the ambient and the output before the window held
// within bounds where the free solution passes them: weights bound to w = map v + shift
// (v the free ones), solving map' m map v = map' (b - m shift).
WindowFit::Solution WindowFit::solve_bounded(const Sums& s, std::size_t order, Start start,
                                             double held) const {
    const std::size_t B = bases_of(order);
    const auto before = [&](const Vector& w) { return w[1] != 0.0 ? mv_mean_ + w[2] / w[1] : mv_mean_; };
    const auto base = [&](const Vector& w) { return pv_mean_ + w[0] - w[1] * mv_mean_; };
    const auto outside = [](double v, double lo, double hi) { return !(v >= lo && v <= hi); };
    const bool has_before = s.m[2][2] > 0.0;
    const bool rest = start == Start::rest;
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
        // At rest every lag holds what the output before the window holds; otherwise each
        // lag's state is free.
        for (std::size_t i = 0; i < order; ++i) {
            if (rest)
                map[3 + i][before_col] = hold_before ? held_before : 1.0;
            else
                map[3 + i][col++] = 1.0;
        }
        Normal reduced{};
        Vector rhs{}, m_shift{};
        for (std::size_t i = 0; i < B; ++i)
            for (std::size_t j = 0; j < B; ++j) m_shift[i] += s.m[i][j] * shift[j];
        double shift_energy = 0.0, b_shift = 0.0;
        for (std::size_t i = 0; i < B; ++i) {
            shift_energy += shift[i] * m_shift[i];
            b_shift += s.b[i] * shift[i];
        }
        for (std::size_t r = 0; r < col; ++r) {
            for (std::size_t c = 0; c < col; ++c)
                for (std::size_t i = 0; i < B; ++i) {
                    if (map[i][r] == 0.0) continue;
                    for (std::size_t j = 0; j < B; ++j) reduced[r][c] += map[i][r] * s.m[i][j] * map[j][c];
                }
            for (std::size_t i = 0; i < B; ++i) rhs[r] += map[i][r] * (s.b[i] - m_shift[i]);
        }
        const Vector v = solve_normal(reduced, rhs, col);
        Solution out{shift, s.yy - 2.0 * b_shift + shift_energy};
        for (std::size_t r = 0; r < col; ++r) out.sse -= v[r] * rhs[r];
        for (std::size_t i = 0; i < B; ++i)
            for (std::size_t r = 0; r < col; ++r) out.w[i] += map[i][r] * v[r];
        out.sse = std::max(0.0, out.sse);
        return out;
    };
    const bool given = !std::isnan(held);
    Solution sol = solve(given, held, false, 0.0);
    bool hold_before = has_before && outside(before(sol.w), OUTPUT_LOW, OUTPUT_HIGH);
    bool hold_base = given || outside(base(sol.w), AMBIENT_LOW, ambient_high_);
    const double held_before = std::clamp(before(sol.w), OUTPUT_LOW, OUTPUT_HIGH) - mv_mean_;
    const double held_base = given ? held : std::clamp(base(sol.w), AMBIENT_LOW, ambient_high_);
    for (int pass = 0; pass < 2 && (hold_before || hold_base); ++pass) {
        sol = solve(hold_base, held_base, hold_before, held_before);
        const bool before_out = has_before && outside(before(sol.w), OUTPUT_LOW, OUTPUT_HIGH);
        const bool base_out = outside(base(sol.w), AMBIENT_LOW, ambient_high_);
        if (!(before_out && !hold_before) && !(base_out && !hold_base)) break;
        hold_before = hold_before || before_out;
        hold_base = hold_base || base_out;
    }
    return sol;
}

FitPoint WindowFit::evaluate(const Lags& lags, std::size_t order, double dead_time, Start start, double base,
                             const std::array<double, 2>& offsets) const {
    const Sums s = sums_of(lags, order, dead_time, offsets);
    const Solution sol = solve_bounded(s, order, start, base);
    FitPoint p;
    p.lags = lags;
    p.order = order;
    p.dead_time = dead_time;
    p.sse = sol.sse;
    p.gain = sol.w[1];
    p.weights = sol.w;
    p.response_spread = s.m[1][1] - (s.m[0][0] > 0.0 ? s.m[0][1] * s.m[0][1] / s.m[0][0] : 0.0);
    p.start = start;
    p.plateau_offsets = offsets;
    return p;
}

std::vector<double> WindowFit::residuals(const FitPoint& point) const {
    // The fitted model's PV, sample by sample, from the same bases the sums use.
    const std::size_t order = point.order;
    // The lags in the order the sums took them: the free responses' weights follow it.
    const RecordSteps rs =
        record_steps({point.lags.begin(), point.lags.begin() + static_cast<std::ptrdiff_t>(order)},
                     point.dead_time, step_);
    const std::size_t d = rs.delay;
    const double* u = input(point.plateau_offsets);
    Column x{}, p{};
    std::array<Column, MAX_LAGS> z{};
    for (std::size_t i = 0; i < order; ++i) z[i][i] = 1.0;
    std::vector<double> out;
    out.reserve(pv_.size());
    const auto& w = point.weights;
    for (std::size_t k = 0; k < pv_.size(); ++k) {
        double model = w[0] + w[1] * x[order - 1] + w[2] * p[order - 1];
        for (std::size_t i = 0; i < order; ++i) model += w[3 + i] * z[i][order - 1];
        out.push_back(pv_[k] - model);
        const Segment early = segment(u, static_cast<long>(k) - static_cast<long>(d), step_),
                      late = segment(u, static_cast<long>(k) - static_cast<long>(d) + 1, step_);
        Column ix{}, ip{};
        for (std::size_t i = 0; i < order; ++i) {
            ix[i] = rs.early_left[i] * early.left + rs.early_right[i] * early.right +
                    rs.late_left[i] * late.left + rs.late_right[i] * late.right;
            ip[i] = (rs.early_left[i] + rs.early_right[i]) * early.before +
                    (rs.late_left[i] + rs.late_right[i]) * late.before;
        }
        advance(order, rs.decay, x, ix);
        advance(order, rs.decay, p, ip);
        for (std::size_t c = 0; c < order; ++c) advance(order, rs.decay, z[c], Column{});
    }
    return out;
}

// Pattern search: a step each way along every lag (by a factor) and the dead time, and
// along the valleys where a longer dead time goes with a shorter lag (and across them);
// a better point is kept, the steps halve when none helps, down to FINEST_FACTOR and
// FINEST_DEAD_STEP. `moving` says which coordinates move: lags 0..order-1, then the
// dead time.
namespace {

struct Move {
    std::array<int, MAX_LAGS + 1> sign{};  // -1, 0, +1 for each lag and the dead time
};

std::vector<Move> moves_for(std::size_t order, const std::array<bool, MAX_LAGS + 1>& moving) {
    std::vector<Move> out;
    const std::size_t dead = MAX_LAGS;
    for (std::size_t c = 0; c < order; ++c) {
        if (!moving[c]) continue;
        for (const int s : {1, -1}) {
            Move m;
            m.sign[c] = s;
            out.push_back(m);
        }
    }
    if (moving[dead])
        for (const int s : {1, -1}) {
            Move m;
            m.sign[dead] = s;
            out.push_back(m);
        }
    // Each lag against the dead time, both ways and across.
    if (moving[dead])
        for (std::size_t c = 0; c < order; ++c) {
            if (!moving[c]) continue;
            for (const int s : {1, -1})
                for (const int t : {1, -1}) {
                    Move m;
                    m.sign[c] = s;
                    m.sign[dead] = t;
                    out.push_back(m);
                }
        }
    // Two lags trading time (their sum about kept).
    for (std::size_t a = 0; a < order; ++a)
        for (std::size_t b = a + 1; b < order; ++b) {
            if (!moving[a] || !moving[b]) continue;
            for (const int s : {1, -1}) {
                Move m;
                m.sign[a] = s;
                m.sign[b] = -s;
                out.push_back(m);
            }
        }
    return out;
}

}  // namespace

FitPoint WindowFit::refine(const FitPoint& from, double first_factor, double finest_factor) const {
    std::array<bool, MAX_LAGS + 1> moving{};
    const std::size_t free_lags = from.free_lags();
    for (std::size_t i = 0; i < free_lags; ++i) moving[i] = true;
    moving[MAX_LAGS] = true;
    const std::vector<Move> moves = moves_for(free_lags, moving);
    FitPoint best = from;
    double factor = first_factor;
    const double first_step = first_factor >= COARSE_RATIO ? from.dead_time / 3.0 : from.dead_time / 20.0;
    // A tenth of a second where the samples are a second apart, a tenth of a block on
    // block means.
    const double finest_step = FINEST_DEAD_STEP * step_;
    double step = std::max(finest_step, std::round(first_step));
    int last = -1;
    for (int round = 0; round < MAX_ROUNDS; ++round) {
        int moved = -1;
        const FitPoint centre = best;
        for (std::size_t i = 0; i < moves.size(); ++i) {
            Lags lags = centre.lags;
            bool ok = true;
            for (std::size_t c = 0; c < free_lags; ++c) {
                if (moves[i].sign[c] > 0) lags[c] *= factor;
                if (moves[i].sign[c] < 0) lags[c] /= factor;
            }
            if (centre.geometric) complete_chain(lags, centre.order);
            for (std::size_t c = 0; c < centre.order; ++c)
                ok = ok && lags[c] >= LAG_MIN && lags[c] <= LAG_MAX;
            const double d = centre.dead_time + moves[i].sign[MAX_LAGS] * step;
            if (!ok || d < 0.0 || d > dead_time_limit_) continue;
            const FitPoint trial = evaluate_like(centre, lags, d);
            if (trial.sse < best.sse) {
                best = trial;
                moved = static_cast<int>(i);
            }
        }
        if (moved >= 0) {
            // The same way twice running: a longer stride, up to the first one.
            if (moved == last) {
                factor = std::min(std::max(first_factor, COARSE_RATIO), factor * factor);
                step *= 2.0;
            }
            last = moved;
            continue;
        }
        last = -1;
        if (factor < finest_factor && step <= finest_step) break;
        factor = std::max(1.001, std::sqrt(factor));
        step = std::max(finest_step, step / 2.0);
    }
    return best;
}

std::array<FitPoint, 2> WindowFit::best_fits(std::size_t order, const FitPoint* seed,
                                             double finest_factor) const {
    constexpr std::array<Start, 2> STARTS{Start::free, Start::rest};
    const auto by_error = [](const FitPoint& a, const FitPoint& b) { return a.sse < b.sse; };
    std::array<std::vector<FitPoint>, 2> candidates;
    if (order == 1 || !seed) {
        // The grid's best lag for each dead time makes a profile along the dead time; each
        // of its local minima is a valley of its own (a heat-up can be explained by a long
        // dead time with a short lag and by a short one with a long lag).
        std::vector<double> dead_times{0.0};
        for (double d = step_; d <= dead_time_limit_; d *= GRID_DEAD_RATIO) {
            const double whole = std::round(d);
            if (whole != dead_times.back() && whole <= dead_time_limit_) dead_times.push_back(whole);
        }
        for (std::size_t s = 0; s < STARTS.size(); ++s) {
            std::vector<FitPoint> columns(dead_times.size());
            for (std::size_t i = 0; i < dead_times.size(); ++i)
                for (double t = LAG_MIN; t <= LAG_MAX; t *= GRID_LAG_RATIO) {
                    Lags lags{};
                    for (std::size_t c = 0; c < order; ++c) lags[c] = t / static_cast<double>(order);
                    const FitPoint p = evaluate(lags, order, dead_times[i], STARTS[s]);
                    if (p.sse < columns[i].sse) columns[i] = p;
                }
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const bool below_left = i == 0 || columns[i].sse <= columns[i - 1].sse;
                const bool below_right = i + 1 == columns.size() || columns[i].sse <= columns[i + 1].sse;
                if (below_left && below_right) candidates[s].push_back(columns[i]);
            }
        }
    } else {
        // A further lag takes part of the seed's dead time or of its lag.
        const double dead = seed->dead_time, whole = seed->time_constant();
        for (std::size_t s = 0; s < STARTS.size(); ++s) {
            std::vector<FitPoint>& out = candidates[s];
            const auto add = [&](Lags lags, double d) {
                for (std::size_t c = 0; c < order; ++c) lags[c] = std::clamp(lags[c], LAG_MIN, LAG_MAX);
                out.push_back(evaluate(lags, order, std::clamp(d, 0.0, dead_time_limit_), STARTS[s]));
            };
            for (const double share : {0.25, 0.5, 0.75, 1.0}) {
                Lags lags = seed->lags;
                lags[order - 1] = std::max(LAG_MIN, share * dead);
                add(lags, dead - share * dead);
            }
            for (const double share : {0.05, 0.15, 0.3, 0.5}) {
                Lags lags = seed->lags;
                lags[order - 1] = share * whole;
                lags[0] = std::max(LAG_MIN, lags[0] - share * whole / 2.0);
                add(lags, std::max(0.0, dead - share * whole / 2.0));
                add(lags, dead);
            }
            // Equal lags (a heater and its load alike): one lag and a dead time fit them
            // with a lag of about 1.6 of theirs and a dead time of about 0.4, all their
            // time taken from the seed's lag, or from its dead time as well.
            for (const double from_dead : {0.0, 0.5, 1.0}) {
                Lags lags = seed->lags;
                const double each = (whole + from_dead * dead) / EQUAL_LAGS_OF_ONE;
                lags[0] = lags[order - 1] = std::max(LAG_MIN, each);
                add(lags, std::max(0.0, (1.0 - from_dead) * dead));
            }
        }
    }
    std::array<FitPoint, 2> out;
    for (std::size_t s = 0; s < STARTS.size(); ++s) {
        std::vector<FitPoint>& minima = candidates[s];
        // The valleys of one lag are refined, and the best split of a further lag.
        const auto starts =
            std::min<std::size_t>(order == 1 || !seed ? REFINED_STARTS : REFINED_SPLITS, minima.size());
        std::partial_sort(minima.begin(), minima.begin() + static_cast<std::ptrdiff_t>(starts), minima.end(),
                          by_error);
        minima.resize(starts);
        for (FitPoint& m : minima) {
            m = refine(m, COARSE_RATIO, finest_factor);
            if (m.sse < out[s].sse) out[s] = m;
        }
    }
    return out;
}

void WindowFit::complete_chain(Lags& lags, std::size_t order) {
    const double ratio = lags[1] / lags[0];
    for (std::size_t c = 2; c < order; ++c) lags[c] = lags[c - 1] * ratio;
}

std::array<FitPoint, 2> WindowFit::best_chain(std::size_t order, const FitPoint& seed,
                                              double finest_factor) const {
    constexpr std::array<Start, 2> STARTS{Start::free, Start::rest};
    std::array<FitPoint, 2> out;
    for (std::size_t s = 0; s < STARTS.size(); ++s) {
        FitPoint best;
        for (const double ratio : {0.3, 0.6, 1.0})
            for (const double dead : {0.0, 0.5, 1.0}) {
                // The chain's lags add up to the seed's lag and the part of its dead time
                // they take.
                double sum = 0.0, term = 1.0;
                for (std::size_t c = 0; c < order; ++c, term *= ratio) sum += term;
                Lags lags{};
                lags[0] = std::clamp((seed.time_constant() + (1.0 - dead) * seed.dead_time) / sum, LAG_MIN,
                                     LAG_MAX);
                lags[1] = std::clamp(lags[0] * ratio, LAG_MIN, LAG_MAX);
                complete_chain(lags, order);
                for (std::size_t c = 0; c < order; ++c) lags[c] = std::clamp(lags[c], LAG_MIN, LAG_MAX);
                FitPoint p = evaluate(lags, order, dead * seed.dead_time, STARTS[s]);
                p.geometric = true;
                if (p.sse < best.sse) best = p;
            }
        out[s] = refine(best, COARSE_RATIO, finest_factor);
    }
    return out;
}

// The least squared error along one axis from `x`, by parabolas through three points:
// the bracket widens by doublings until its middle point is the lowest, then the
// parabola's vertex is tried, and once more with the bracket narrowed around the better
// point. The error is smooth near its least value, where a profile's points lie.
template <typename At>
FitPoint WindowFit::line_minimum(double x, double h, double lowest, double highest, const At& at) const {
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

// With the dead time held, the lags scale together (their ratios kept) to their best.
FitPoint WindowFit::best_at_dead_time(double dead_time, const FitPoint& from) const {
    const double whole = from.time_constant();
    return line_minimum(std::log(whole), PROFILE_LOG_STEP, std::log(LAG_MIN), std::log(LAG_MAX * from.order),
                        [&](double log_t) {
                            Lags lags = from.lags;
                            const double f = std::exp(log_t) / whole;
                            for (std::size_t c = 0; c < from.order; ++c) lags[c] *= f;
                            return evaluate_like(from, lags, dead_time);
                        });
}

FitPoint WindowFit::best_at_time_constant(double time_constant, const FitPoint& from) const {
    Lags lags = from.lags;
    const double f = time_constant / from.time_constant();
    for (std::size_t c = 0; c < from.order; ++c) lags[c] *= f;
    return line_minimum(from.dead_time, std::max(FINEST_DEAD_STEP, from.dead_time * PROFILE_LOG_STEP), 0.0,
                        dead_time_limit_, [&](double d) { return evaluate_like(from, lags, d); });
}

bool WindowFit::at_search_limit(const FitPoint& point) const {
    return point.time_constant() <= LAG_MIN * 1.01 * static_cast<double>(point.order) ||
           point.dead_time >= dead_time_limit_;
}

ProcessModel WindowFit::model(const FitPoint& point) const {
    ProcessModel m;
    m.gain = point.gain;
    m.lags = point.lag_list();
    m.dead_time = point.dead_time;
    // At rest with output u every lag is u less the mean output, so PV rests at
    // pv_mean + offset + gain (u - mv_mean).
    m.base = pv_mean_ + point.weights[0] - point.gain * mv_mean_;
    return m;
}

}  // namespace tuner
