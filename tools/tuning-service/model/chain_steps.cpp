#include "chain_steps.h"

#include <cmath>

namespace tuner {
namespace {

constexpr int TAYLOR_TERMS = 11;  // the scaled matrix has a norm of at most 1/2

Square multiply(const Square& a, const Square& b, std::size_t n) {
    Square out{};
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < n; ++k) {
            if (a[i][k] == 0.0) continue;
            for (std::size_t j = 0; j < n; ++j) out[i][j] += a[i][k] * b[k][j];
        }
    return out;
}

// The chain's A and b scaled by `t`, with the input's integrals as extra states: column
// `lags` holds b t (the input), and where `ramp` the input's own integral of a unit
// slope, so that e^(M) gives in column lags the integral of e^(A r) b over r in [0, t]
// and in column lags + 1 the integral of e^(A (t - r)) b r.
Square augmented(const std::vector<double>& lags, double t, bool ramp) {
    Square m{};
    const std::size_t n = lags.size();
    for (std::size_t i = 0; i < n; ++i) {
        m[i][i] = -t / lags[i];
        if (i > 0) m[i][i - 1] = t / lags[i];
    }
    m[0][n] = t / lags[0];
    if (ramp) m[n][n + 1] = t;
    return m;
}

struct Integrals {
    Square decay;  // e^(A t)
    Column flat;   // integral over r in [0, t] of e^(A r) b
    Column ramp;   // integral over r in [0, t] of e^(A r) b r
};

Integrals integrals(const std::vector<double>& lags, double t) {
    const std::size_t n = lags.size();
    Integrals out{};
    if (t <= 0.0) {
        for (std::size_t i = 0; i < n; ++i) out.decay[i][i] = 1.0;
        return out;
    }
    if (n == 1) {
        // One lag in closed form: the searches of a fit spend most of their time here.
        const double tau = lags[0], a = std::exp(-t / tau);
        out.decay[0][0] = a;
        out.flat[0] = 1.0 - a;
        out.ramp[0] = tau * (1.0 - a) - t * a;
        return out;
    }
    const Square e = matrix_exponential(augmented(lags, t, true), n + 2);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) out.decay[i][j] = e[i][j];
        out.flat[i] = e[i][n];
        // e[i][n+1] = integral of e^(A (t - r)) b r = t flat - ramp.
        out.ramp[i] = t * e[i][n] - e[i][n + 1];
    }
    return out;
}

Column times(const Square& a, const Column& v, std::size_t n) {
    Column out{};
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) out[i] += a[i][j] * v[j];
    return out;
}

}  // namespace

Square matrix_exponential(const Square& m, std::size_t n) {
    double norm = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double row = 0.0;
        for (std::size_t j = 0; j < n; ++j) row += std::fabs(m[i][j]);
        norm = std::max(norm, row);
    }
    int squarings = 0;
    double scale = 1.0;
    while (norm * scale > 0.5) {
        scale /= 2.0;
        ++squarings;
    }
    Square a{};
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) a[i][j] = m[i][j] * scale;
    Square sum{}, term{};
    for (std::size_t i = 0; i < n; ++i) sum[i][i] = term[i][i] = 1.0;
    for (int k = 1; k <= TAYLOR_TERMS; ++k) {
        term = multiply(term, a, n);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                term[i][j] /= k;
                sum[i][j] += term[i][j];
            }
    }
    for (int s = 0; s < squarings; ++s) sum = multiply(sum, sum, n);
    return sum;
}

HeldSteps held_steps(const std::vector<double>& lags, double dead_time, double step) {
    const std::size_t n = lags.size();
    const double delay = std::max(0.0, dead_time) / step;
    const double whole = std::floor(delay), f = delay - whole;
    HeldSteps out{};
    out.lags = n;
    out.delay = static_cast<std::size_t>(whole);
    const Integrals full = integrals(lags, step);
    const Integrals late = integrals(lags, (1.0 - f) * step);
    const Integrals early = integrals(lags, f * step);
    out.decay = full.decay;
    out.now = late.flat;
    out.previous = times(late.decay, early.flat, n);
    return out;
}

RecordSteps record_steps(const std::vector<double>& lags, double dead_time, double step) {
    const std::size_t n = lags.size();
    const double delay = std::max(0.0, dead_time) / step;
    const double whole = std::floor(delay), f = delay - whole;
    RecordSteps out{};
    out.lags = n;
    out.delay = static_cast<std::size_t>(whole);
    // In units of the step, s in [0, 1) through it and r = 1 - s: the part s < f weighs
    // its input by e^(A r) b for r in (1 - f, 1], the rest for r in (0, 1 - f].
    const Integrals full = integrals(lags, step), rest = integrals(lags, (1.0 - f) * step);
    const double g = 1.0 - f;
    Column flat_a{}, ramp_a{}, flat_b{}, ramp_b{};
    for (std::size_t i = 0; i < n; ++i) {
        // Over s in [0, f): the line from u[k-d-1] to u[k-d], at (s + 1 - f) of the way; over
        // [f, 1) from u[k-d] to u[k-d+1], at (s - f). With r = step (1 - s) the weights of s
        // are the integrals of e^(A r) b and of e^(A r) b (1 - r / step).
        flat_a[i] = full.flat[i] - rest.flat[i];
        ramp_a[i] = (full.ramp[i] - rest.ramp[i]) / step;  // of r / step over (g, 1]
        flat_b[i] = rest.flat[i];
        ramp_b[i] = rest.ramp[i] / step;
    }
    for (std::size_t i = 0; i < n; ++i) {
        // Part a: v = u0 + (u1 - u0)(s + g) with s = 1 - r/step: (s + g) = 1 + g - r/step.
        const double a_line = (1.0 + g) * flat_a[i] - ramp_a[i];  // weight of (u1 - u0)
        // Part b: v = u1 + (u2 - u1)(s - f) with (s - f) = g - r/step.
        const double b_line = g * flat_b[i] - ramp_b[i];  // weight of (u2 - u1)
        out.early_left[i] = flat_a[i] - a_line;
        out.early_right[i] = a_line;
        out.late_left[i] = flat_b[i] - b_line;
        out.late_right[i] = b_line;
        out.before[i] = out.early_left[i];
        out.now[i] = out.early_right[i] + out.late_left[i];
        out.after[i] = out.late_right[i];
    }
    out.decay = full.decay;
    return out;
}

}  // namespace tuner
