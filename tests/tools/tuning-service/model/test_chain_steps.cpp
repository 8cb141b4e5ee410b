// The exact discretisation of a chain of lags against the chain's closed forms: the
// response to any held input is a sum of step responses, and to any straight-line
// input between records a sum of ramp responses, each delayed by the dead time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "model/chain_steps.h"

namespace {

using tuner::Column;
using tuner::Square;

bool all_equal(const std::vector<double>& lags) {
    return std::all_of(lags.begin(), lags.end(), [&](double lag) { return lag == lags[0]; });
}

// The unit step response at t (0 before it) of a chain whose lags are all distinct
// (residues of 1 / prod (tau_i s + 1)) or all equal (the Erlang form).
double step_response(const std::vector<double>& lags, double t) {
    if (t <= 0.0) return 0.0;
    const std::size_t n = lags.size();
    double out = 1.0;
    if (all_equal(lags)) {
        const double x = t / lags[0];
        double term = 1.0, sum = 0.0;
        for (std::size_t j = 0; j < n; ++j, term *= x / static_cast<double>(j)) sum += term;
        return 1.0 - std::exp(-x) * sum;
    }
    for (std::size_t i = 0; i < n; ++i) {
        double weight = std::pow(lags[i], static_cast<double>(n - 1));
        for (std::size_t j = 0; j < n; ++j)
            if (j != i) weight /= lags[i] - lags[j];
        out -= weight * std::exp(-t / lags[i]);
    }
    return out;
}

// The response at t to a ramp of unit slope starting at 0: the step response's integral.
double ramp_response(const std::vector<double>& lags, double t) {
    if (t <= 0.0) return 0.0;
    const std::size_t n = lags.size();
    double total = 0.0;
    for (const double lag : lags) total += lag;
    double out = t - total;
    if (all_equal(lags)) {
        const double x = t / lags[0];
        double term = 1.0, sum = 0.0;
        for (std::size_t j = 0; j < n; ++j, term *= x / static_cast<double>(j))
            sum += static_cast<double>(n - j) * term;
        return out + lags[0] * std::exp(-x) * sum;
    }
    for (std::size_t i = 0; i < n; ++i) {
        double weight = std::pow(lags[i], static_cast<double>(n));
        for (std::size_t j = 0; j < n; ++j)
            if (j != i) weight /= lags[i] - lags[j];
        out += weight * std::exp(-t / lags[i]);
    }
    return out;
}

struct ChainCase {
    const char* name;
    std::vector<double> lags;
    double dead_time;  // s
    double step;       // s
};
std::ostream& operator<<(std::ostream& os, const ChainCase& c) { return os << c.name; }

std::string case_name(const ::testing::TestParamInfo<ChainCase>& info) { return info.param.name; }

// Lags one, two distinct and equal; dead times of whole steps, fractions, none.
const ChainCase CHAINS[] = {
    {"one_lag", {50.0}, 3.3, 1.0},
    {"one_lag_no_dead_time", {7.0}, 0.0, 0.1},
    {"two_distinct_lags", {40.0, 9.0}, 2.25, 1.0},
    {"two_equal_lags", {25.0, 25.0}, 4.0, 1.0},
    {"three_distinct_lags", {120.0, 30.0, 6.0}, 0.35, 0.1},
    {"four_equal_lags", {12.0, 12.0, 12.0, 12.0}, 7.6, 2.0},
};

// Inputs that jump and drift: a step of each size that a loop's output takes.
std::vector<double> random_inputs(std::size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> level(0.0, 100.0);
    std::vector<double> u(count);
    for (double& v : u) v = level(rng);
    return u;
}

class HeldStepsOfAChain : public ::testing::TestWithParam<ChainCase> {};

// The held input u[k] over [k h, (k + 1) h] is a sum of steps (u[k] - u[k-1]) at k h,
// each arriving a dead time later.
TEST_P(HeldStepsOfAChain, FollowTheClosedForm) {
    const ChainCase& c = GetParam();
    const tuner::HeldSteps s = tuner::held_steps(c.lags, c.dead_time, c.step);
    ASSERT_EQ(s.lags, c.lags.size());
    EXPECT_EQ(s.delay, static_cast<std::size_t>(std::floor(c.dead_time / c.step + 1e-9)));
    const std::vector<double> u = random_inputs(300, 7);
    const auto input = [&](long long k) { return k >= 0 ? u[static_cast<std::size_t>(k)] : 0.0; };
    Column x{};
    for (std::size_t k = 0; k < u.size(); ++k) {
        Column in{};
        const auto d = static_cast<long long>(s.delay);
        for (std::size_t i = 0; i < s.lags; ++i)
            in[i] = s.now[i] * input(static_cast<long long>(k) - d) +
                    s.previous[i] * input(static_cast<long long>(k) - d - 1);
        tuner::advance(s.lags, s.decay, x, in);
        const double t = static_cast<double>(k + 1) * c.step;
        double expected = 0.0;
        for (std::size_t j = 0; j <= k; ++j)
            expected += (input(static_cast<long long>(j)) - input(static_cast<long long>(j) - 1)) *
                        step_response(c.lags, t - static_cast<double>(j) * c.step - c.dead_time);
        ASSERT_NEAR(x[s.lags - 1], expected, 1e-9 * 100.0) << "after step " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Chains, HeldStepsOfAChain, ::testing::ValuesIn(CHAINS), case_name);

class RecordStepsOfAChain : public ::testing::TestWithParam<ChainCase> {};

// Records joined by straight lines (zero up to record 0) are a sum of ramps: the slope
// changes by c_j at record j.
TEST_P(RecordStepsOfAChain, FollowTheClosedForm) {
    const ChainCase& c = GetParam();
    const tuner::RecordSteps s = tuner::record_steps(c.lags, c.dead_time, c.step);
    std::vector<double> u = random_inputs(300, 11);
    u[0] = 0.0;
    // Held at the last record past the end; such records only ever weigh ramps not yet begun.
    const auto record = [&](long long k) {
        return k >= 0 ? u[std::min(static_cast<std::size_t>(k), u.size() - 1)] : 0.0;
    };
    const auto slope = [&](long long k) { return k >= 0 ? (record(k + 1) - record(k)) / c.step : 0.0; };
    const auto d = static_cast<long long>(s.delay);
    Column x{};
    for (long long k = 0; k - d + 1 < static_cast<long long>(u.size()); ++k) {
        Column in{};
        for (std::size_t i = 0; i < s.lags; ++i)
            in[i] =
                s.before[i] * record(k - d - 1) + s.now[i] * record(k - d) + s.after[i] * record(k - d + 1);
        tuner::advance(s.lags, s.decay, x, in);
        const double t = static_cast<double>(k + 1) * c.step;
        double expected = 0.0;
        for (long long j = 0; j <= k + 1; ++j)
            expected += (slope(j) - slope(j - 1)) *
                        ramp_response(c.lags, t - static_cast<double>(j) * c.step - c.dead_time);
        ASSERT_NEAR(x[s.lags - 1], expected, 1e-8 * 100.0) << "after step " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Chains, RecordStepsOfAChain, ::testing::ValuesIn(CHAINS), case_name);

// The same weights by the part of the step they act in: for one lag, a constant input
// over the first f of the step (the delayed line's early part) decays over the rest.
TEST(RecordSteps, SplitTheStepWhereTheDeadTimeFallsInIt) {
    const double lag = 8.0, step = 1.0, f = 0.3;
    const tuner::RecordSteps s = tuner::record_steps({lag}, 2.0 + f, step);
    EXPECT_EQ(s.delay, 2u);
    EXPECT_NEAR(s.early_left[0] + s.early_right[0], std::exp(-(1.0 - f) / lag) * (1.0 - std::exp(-f / lag)),
                1e-14);
    EXPECT_NEAR(s.late_left[0] + s.late_right[0], 1.0 - std::exp(-(1.0 - f) / lag), 1e-14);
    EXPECT_DOUBLE_EQ(s.before[0], s.early_left[0]);
    EXPECT_DOUBLE_EQ(s.now[0], s.early_right[0] + s.late_left[0]);
    EXPECT_DOUBLE_EQ(s.after[0], s.late_right[0]);
}

// A dead time below zero is none; one of whole steps leaves nothing to the step before.
TEST(HeldSteps, WholeStepsOfDeadTimeAndNone) {
    const tuner::HeldSteps negative = tuner::held_steps({10.0}, -3.0, 1.0);
    EXPECT_EQ(negative.delay, 0u);
    EXPECT_NEAR(negative.now[0], 1.0 - std::exp(-0.1), 1e-14);
    EXPECT_EQ(negative.previous[0], 0.0);
    const tuner::HeldSteps whole = tuner::held_steps({10.0, 4.0}, 5.0, 0.5);
    EXPECT_EQ(whole.delay, 10u);
    EXPECT_EQ(whole.previous[0], 0.0);
    EXPECT_EQ(whole.previous[1], 0.0);
}

struct ExponentialCase {
    const char* name;
    std::size_t n;
    Square m;
    Square expected;
};
std::ostream& operator<<(std::ostream& os, const ExponentialCase& c) { return os << c.name; }

class MatrixExponential : public ::testing::TestWithParam<ExponentialCase> {};

TEST_P(MatrixExponential, MatchesTheClosedForm) {
    const ExponentialCase& c = GetParam();
    const Square got = tuner::matrix_exponential(c.m, c.n);
    for (std::size_t i = 0; i < c.n; ++i)
        for (std::size_t j = 0; j < c.n; ++j)
            EXPECT_NEAR(got[i][j], c.expected[i][j], 1e-12) << i << "," << j;
}

Square square(std::initializer_list<std::initializer_list<double>> rows) {
    Square out{};
    std::size_t i = 0;
    for (const auto& row : rows) {
        std::size_t j = 0;
        for (const double v : row) out[i][j++] = v;
        ++i;
    }
    return out;
}

// [[a, 0], [c, b]]: e^a and e^b on the diagonal, c (e^a - e^b) / (a - b) below.
ExponentialCase triangular(double a, double b, double c) {
    return {"lower_triangular", 2, square({{a, 0.0}, {c, b}}),
            square({{std::exp(a), 0.0}, {c * (std::exp(a) - std::exp(b)) / (a - b), std::exp(b)}})};
}

// A rotation's generator: not triangular, and with a norm that takes several squarings.
ExponentialCase rotation(double w) {
    return {"rotation", 2, square({{0.0, -w}, {w, 0.0}}),
            square({{std::cos(w), -std::sin(w)}, {std::sin(w), std::cos(w)}})};
}

// The shift of a chain: e^(t N) = I + t N + t^2 N^2 / 2.
ExponentialCase nilpotent(double t) {
    return {"nilpotent", 3, square({{0.0, 0.0, 0.0}, {t, 0.0, 0.0}, {0.0, t, 0.0}}),
            square({{1.0, 0.0, 0.0}, {t, 1.0, 0.0}, {t * t / 2.0, t, 1.0}})};
}

// Entries outside the leading block play no part.
ExponentialCase leading_block() {
    Square m{};
    m[0][0] = -0.25;
    for (std::size_t j = 1; j < tuner::MAX_STATES; ++j) m[0][j] = m[j][0] = m[j][j] = 99.0;
    return {"leading_block", 1, m, square({{std::exp(-0.25)}})};
}

INSTANTIATE_TEST_SUITE_P(
    Matrices, MatrixExponential,
    ::testing::Values(triangular(-0.7, -3.0, 2.0), rotation(5.0), nilpotent(3.0),
                      ExponentialCase{"zero", 4, Square{},
                                      square({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}})},
                      leading_block()),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
