#include "region_walk.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace tuner {
namespace {

constexpr unsigned WALK_SEED = 20261218;
constexpr int STEP_OUTS = 8;
constexpr int BISECTIONS = 4;
constexpr double FIRST_STRIDE = 0.1;
constexpr double AMBIENT_SCALE = 5.0;   // degC for one unit of the walk
constexpr double ALONG_SHARE = 0.6;     // of the directions taken between ends found before
constexpr double PLATEAU_SCALE = 0.25;  // percent of output for one unit of the walk

// A point of the walk: log lags, dead time and ambient in the walk's units.
struct Coordinates {
    std::array<double, MAX_LAGS + 2> x{};
};

class Region {
  public:
    Region(const WindowFit& fit, const FitPoint& from, double bound)
        : fit_(fit), like_(from), bound_(bound), lags_(from.free_lags()), plateaus_(fit.has_plateaus()) {
        dead_scale_ = std::max(fit.step(), 0.2 * (from.dead_time + from.time_constant()));
    }
    std::size_t size() const { return lags_ + (plateaus_ ? 4 : 2); }

    Coordinates of(const FitPoint& p, double base) const {
        Coordinates c;
        for (std::size_t i = 0; i < lags_; ++i) c.x[i] = std::log(p.lags[i]);
        c.x[lags_] = p.dead_time / dead_scale_;
        c.x[lags_ + 1] = base / AMBIENT_SCALE;
        if (plateaus_) {
            c.x[lags_ + 2] = p.plateau_offsets[0] / PLATEAU_SCALE;
            c.x[lags_ + 3] = p.plateau_offsets[1] / PLATEAU_SCALE;
        }
        return c;
    }
    // The point there, or none (sse infinite) outside the search's limits.
    FitPoint at(const Coordinates& c) const {
        std::array<double, MAX_LAGS> lags{};
        for (std::size_t i = 0; i < lags_; ++i) lags[i] = std::exp(c.x[i]);
        if (like_.geometric) WindowFit::complete_chain(lags, like_.order);
        for (std::size_t i = 0; i < like_.order; ++i)
            if (!(lags[i] >= LAG_MIN && lags[i] <= LAG_MAX)) return {};
        const double dead = c.x[lags_] * dead_scale_, base = c.x[lags_ + 1] * AMBIENT_SCALE;
        if (!(dead >= 0.0 && dead <= fit_.dead_time_limit()) ||
            !(base >= AMBIENT_LOW && base <= fit_.ambient_high()))
            return {};
        FitPoint like = like_;
        if (plateaus_) {
            like.plateau_offsets = {c.x[lags_ + 2] * PLATEAU_SCALE, c.x[lags_ + 3] * PLATEAU_SCALE};
            for (const double offset : like.plateau_offsets)
                if (!(std::fabs(offset) <= PLATEAU_ROUNDING)) return {};
        }
        FitPoint p = fit_.evaluate_like(like, lags, dead, base);
        p.held_base = NAN;  // the walk's own coordinate, not a shape's
        return p;
    }
    bool inside(const FitPoint& p) const { return p.sse <= bound_; }

  private:
    const WindowFit& fit_;
    FitPoint like_;
    double bound_;
    std::size_t lags_;  // the walk's lag coordinates: the first two of a geometric chain
    bool plateaus_;     // whether the output's plateaus are coordinates too
    double dead_scale_;
};

Coordinates along(const Coordinates& from, const Coordinates& direction, double t, std::size_t size) {
    Coordinates c = from;
    for (std::size_t i = 0; i < size; ++i) c.x[i] += t * direction.x[i];
    return c;
}

// The last point inside along the direction from `from` (at t = 0, inside), with its t.
std::pair<double, FitPoint> chord_end(const Region& region, const Coordinates& from,
                                      const Coordinates& direction, double sign, const FitPoint& start) {
    double in = 0.0, out = FIRST_STRIDE;
    FitPoint last = start;
    bool left = false;
    for (int i = 0; i < STEP_OUTS; ++i, out *= 2.0) {
        const FitPoint p = region.at(along(from, direction, sign * out, region.size()));
        if (!region.inside(p)) {
            left = true;
            break;
        }
        in = out;
        last = p;
    }
    if (!left) return {sign * in, last};
    for (int i = 0; i < BISECTIONS; ++i) {
        const double mid = (in + out) / 2.0;
        const FitPoint p = region.at(along(from, direction, sign * mid, region.size()));
        if (region.inside(p)) {
            in = mid;
            last = p;
        } else {
            out = mid;
        }
    }
    return {sign * in, last};
}

}  // namespace

std::vector<FitPoint> walk_region(const WindowFit& fit, const FitPoint& from, double bound) {
    const Region region(fit, from, bound);
    std::mt19937 rng(WALK_SEED);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> uniform;
    const double base = fit.model(from).base;
    Coordinates here = region.of(from, std::clamp(base, AMBIENT_LOW, fit.ambient_high()));
    FitPoint point = region.at(here);
    std::vector<FitPoint> out;
    if (!region.inside(point)) return out;
    out.push_back(point);
    // The ends of the chords found so far: the difference of two of them points along the
    // region, however thin and tilted it is, where a random direction mostly leaves it at
    // once.
    std::vector<Coordinates> ends;
    for (int k = 0; k < WALK_DIRECTIONS; ++k) {
        Coordinates direction;
        const bool lengthwise = ends.size() >= 2 && uniform(rng) < ALONG_SHARE;
        if (lengthwise) {
            const auto pick = [&] {
                return static_cast<std::size_t>(uniform(rng) * static_cast<double>(ends.size())) %
                       ends.size();
            };
            const Coordinates& a = ends[pick()];
            const Coordinates& b = ends[pick()];
            for (std::size_t i = 0; i < region.size(); ++i) direction.x[i] = a.x[i] - b.x[i];
        }
        double norm = 0.0;
        for (std::size_t i = 0; i < region.size(); ++i) {
            if (!lengthwise) direction.x[i] = normal(rng);
            norm += direction.x[i] * direction.x[i];
        }
        if (!(norm > 1e-12)) continue;
        for (std::size_t i = 0; i < region.size(); ++i) direction.x[i] /= std::sqrt(norm);
        const auto [low, low_point] = chord_end(region, here, direction, -1.0, point);
        const auto [high, high_point] = chord_end(region, here, direction, 1.0, point);
        out.push_back(low_point);
        out.push_back(high_point);
        if (high - low > 1e-9) {
            ends.push_back(along(here, direction, low, region.size()));
            ends.push_back(along(here, direction, high, region.size()));
        }
        const double t = low + (high - low) * uniform(rng);
        const Coordinates next = along(here, direction, t, region.size());
        const FitPoint p = region.at(next);
        if (region.inside(p)) {
            here = next;
            point = p;
        }
    }
    return out;
}

}  // namespace tuner
