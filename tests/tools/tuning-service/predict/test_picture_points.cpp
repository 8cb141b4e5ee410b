// The points a picture keeps: all of few, and of many at most the cap, with the ends and
// every curve's peaks and dips, on fixed curves and on random ones from a fresh seed base.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "predict/picture_points.h"
#include "tools/tuning-service/random_cases.h"

namespace {

using Curves = std::vector<std::vector<double>>;

std::vector<const std::vector<double>*> pointers(const Curves& curves) {
    std::vector<const std::vector<double>*> out;
    for (const auto& c : curves) out.push_back(&c);
    return out;
}

// The lowest and highest of a curve over any stretch [from, to), from tables of the
// stretches of each power of two.
class Extremes {
  public:
    explicit Extremes(const std::vector<double>& c) : low_{c}, high_{c} {
        for (std::size_t w = 1; 2 * w <= c.size(); w *= 2) {
            std::vector<double> lo, hi;
            for (std::size_t k = 0; k + 2 * w <= c.size(); ++k) {
                lo.push_back(std::min(low_.back()[k], low_.back()[k + w]));
                hi.push_back(std::max(high_.back()[k], high_.back()[k + w]));
            }
            low_.push_back(std::move(lo));
            high_.push_back(std::move(hi));
        }
    }
    std::pair<double, double> over(std::size_t from, std::size_t to) const {
        std::size_t level = 0;
        while ((std::size_t{2} << level) <= to - from) ++level;
        const std::size_t last = to - (std::size_t{1} << level);
        return {std::min(low_[level][from], low_[level][last]),
                std::max(high_[level][from], high_[level][last])};
    }

  private:
    std::vector<std::vector<double>> low_, high_;
};

// Within the cap, increasing, both ends, and each curve's highest and lowest value kept.
void expect_kept(const Curves& curves, std::size_t max_points) {
    const std::size_t n = curves.front().size();
    const std::vector<std::size_t> kept = tuner::picture_points(pointers(curves), n, max_points);
    ASSERT_LE(kept.size(), std::min(n, max_points));
    ASSERT_GE(kept.size(), std::min<std::size_t>(n, 2));
    EXPECT_EQ(kept.front(), 0u);
    EXPECT_EQ(kept.back(), n - 1);
    for (std::size_t i = 1; i < kept.size(); ++i) ASSERT_LT(kept[i - 1], kept[i]);
    for (const auto& c : curves) {
        const auto values = tuner::at_points(c, kept);
        EXPECT_EQ(*std::max_element(values.begin(), values.end()), *std::max_element(c.begin(), c.end()));
        EXPECT_EQ(*std::min_element(values.begin(), values.end()), *std::min_element(c.begin(), c.end()));
        // However few the stretches that the cap allows (each keeps its first index and
        // every curve's lowest and highest), a peak or a dip that no value as far as a
        // stretch's length on either side passes is kept, at its own index or at one of
        // equal value there.
        const std::size_t fewest = (max_points - 1) / (1 + 2 * curves.size());
        const std::size_t reach = n / fewest + 1;
        const Extremes extremes(c);
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t from = k < reach ? 0 : k - reach, to = std::min(n, k + reach + 1);
            const auto [lo, hi] = extremes.over(from, to);
            if (hi != c[k] && lo != c[k]) continue;
            bool found = false;
            for (auto it = std::lower_bound(kept.begin(), kept.end(), from); it != kept.end() && *it < to;
                 ++it)
                found = found || c[*it] == c[k];
            ASSERT_TRUE(found) << (hi == c[k] ? "peak" : "dip") << " at " << k;
        }
    }
}

TEST(PicturePoints, KeepAllOfFewPoints) {
    const Curves curves{{1.0, 5.0, 2.0}};
    EXPECT_EQ(tuner::picture_points(pointers(curves), 3, 600), (std::vector<std::size_t>{0, 1, 2}));
}

TEST(PicturePoints, KeepTheEndsAndThePeaksOfMany) {
    const std::size_t n = 7200;
    std::vector<double> noisy(n), step(n), spike(n, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        noisy[k] = std::sin(static_cast<double>(k) * 0.37) + (k % 97 == 0 ? 3.0 : 0.0);
        step[k] = k < 3000 ? 100.0 : 110.0 - 10.0 * std::exp(-static_cast<double>(k - 3000) / 300.0);
    }
    spike[4321] = 50.0;  // a single sample's peak
    expect_kept({noisy, step, spike}, 600);
    expect_kept({step}, 4);
    EXPECT_EQ(tuner::picture_points(pointers({step}), n, 3), (std::vector<std::size_t>{0, n - 1}))
        << "the ends alone";
}

TEST(PicturePoints, KeepThePeaksOfRandomCurves) {
    const unsigned base = tuning_test::seed_base("PicturePoints.KeepThePeaksOfRandomCurves");
    for (unsigned i = 0; i < 20; ++i) {
        std::mt19937 rng(base + i);
        const std::size_t n = std::uniform_int_distribution<std::size_t>(2, 20000)(rng);
        const std::size_t count = std::uniform_int_distribution<std::size_t>(1, 9)(rng);
        std::normal_distribution<double> move(0.0, 1.0);
        Curves curves(count, std::vector<double>(n));
        for (auto& c : curves) {
            double v = 0.0;
            for (double& x : c) x = v += move(rng);
        }
        SCOPED_TRACE("seed " + std::to_string(base + i));
        expect_kept(curves, std::uniform_int_distribution<std::size_t>(2 + 2 * count, 600)(rng));
    }
}

}  // namespace
