#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "model/process_model.h"

namespace tuner {

// How well a model of a given shape explains a window of samples taken one step apart:
// the model is simulated from the controller's output over the whole window and its
// PV compared with the recorded one, squared differences summed. For given lags and
// dead time, PV is linear in the rest (an offset, the gain, the output before the
// window and the lags' states at its start), which follow by least squares, held where
// they would make a heater no physics allows: the output before the window within
// 0~100 %, and the ambient (PV at no output) within AMBIENT_LOW~AMBIENT_HIGH and no higher
// than the window's lowest PV and AMBIENT_PV_SLACK (a heater cannot cool: PV never falls
// below the room it stands in, and a fit that puts the room above it explains a heat-up
// as a cold plant warming to its room). A window
// that shows only fast swings (a loop swinging under tight settings) tells gain over
// lag but hardly either alone; the ambient bound pins the gain there from where PV
// rests and the output that holds it.

// How the window begins: anyhow (each lag's state at its start a weight of its own: a
// loop still moving), or at rest under the output that was applied before it (a
// heat-up from a cold plant, a step from a settled loop). A window whose output holds
// still for longer than the dead time cannot tell a long dead time after an output it
// had before from a short one after its own first records: at rest it must.
enum class Start { free, rest };

inline constexpr std::size_t MAX_BASES = 3 + MAX_LAGS;
// degC: where a heater's PV rests with no output (the room it stands in); percent: the
// output a controller gives.
inline constexpr double AMBIENT_LOW = 0.0, AMBIENT_HIGH = 45.0;
inline constexpr double AMBIENT_PV_SLACK = 0.5;
inline constexpr double OUTPUT_LOW = 0.0, OUTPUT_HIGH = 100.0;
// Lags searched within LAG_MIN~LAG_MAX s, dead times within 0~MAX_DEAD_TIME s and at most
// half the window.
inline constexpr double LAG_MIN = 1.0, LAG_MAX = 50000.0;
inline constexpr double MAX_DEAD_TIME = 3600.0;
inline constexpr double FINEST_FACTOR = 1.005;

// One point of the fit: the lags (largest first) and dead time, and what least squares
// gave there.
struct FitPoint {
    std::array<double, MAX_LAGS> lags{};  // s
    std::size_t order = 1;                // how many lags
    bool geometric = false;               // lags past the second go on in the ratio of the first two
    double held_base = NAN;               // degC, the ambient held where it is not found by least squares
    // Percent added to the output over the window's first and last plateaus (see
    // WindowFit::set_plateaus): where the output may be within its records' rounding.
    std::array<double, 2> plateau_offsets{};
    std::size_t free_lags() const { return geometric ? 2 : order; }
    double dead_time = 0.0;                   // s
    double sse = INFINITY;                    // squared simulation error, degC^2
    double gain = 0.0;                        // degC per percent
    std::array<double, MAX_BASES> weights{};  // offset, gain, output before, lags' states at the start
    double response_spread = 0.0;             // squared deviation of the simulated response from its mean
    Start start = Start::free;

    double time_constant() const;  // the lags' sum
    std::vector<double> lag_list() const;
};

class WindowFit {
  public:
    // `pv` and `output` (percent) one per `step` seconds, at least 8 of each.
    WindowFit(const std::vector<double>& pv, const std::vector<double>& output, double step = 1.0);

    // `base`: the ambient held there (degC), or found by least squares where NaN;
    // `offsets`: percent added to the output over the first and last plateaus.
    FitPoint evaluate(const std::array<double, MAX_LAGS>& lags, std::size_t order, double dead_time,
                      Start start, double base = NAN, const std::array<double, 2>& offsets = {}) const;
    // The samples [0, first_end) and [last_begin, size) as the plateaus whose output the
    // records tell only to within their rounding (none where first_end is 0 or
    // last_begin the size).
    void set_plateaus(std::size_t first_end, std::size_t last_begin);
    bool has_plateaus() const { return first_end_ > 0 || last_begin_ < pv_.size(); }
    // The same lags, dead time and start as `like`, elsewhere.
    // `base` NaN: the one `like` holds, if any; the plateaus' offsets `like`'s.
    FitPoint evaluate_like(const FitPoint& like, const std::array<double, MAX_LAGS>& lags, double dead_time,
                           double base = NAN) const {
        const double held = std::isnan(base) ? like.held_base : base;
        FitPoint p = evaluate(lags, like.order, dead_time, like.start, held, like.plateau_offsets);
        p.geometric = like.geometric;
        p.held_base = held;
        return p;
    }
    // The recorded PV less the model's at each sample.
    std::vector<double> residuals(const FitPoint& point) const;
    // Squared deviation of PV from its mean: the error of a model that explains nothing.
    double spread() const { return spread_; }
    double dead_time_limit() const { return dead_time_limit_; }
    std::size_t size() const { return pv_.size(); }
    double step() const { return step_; }
    double mean_output() const { return mv_mean_; }        // percent
    double ambient_high() const { return ambient_high_; }  // degC, the highest ambient the window allows

    // The best point with `order` lags, for a free start and for a start at rest: a grid
    // refined by pattern search. A second lag is searched around `seed` (a best fit of one
    // lag), which it splits its time with.
    std::array<FitPoint, 2> best_fits(std::size_t order, const FitPoint* seed = nullptr,
                                      double finest_factor = FINEST_FACTOR) const;
    // The best point with `order` lags in a geometric chain (tau, a tau, a^2 tau, ...;
    // equal lags where a = 1), searched around `seed` (a best fit of one lag) where the
    // chain takes its lag and part of its dead time.
    std::array<FitPoint, 2> best_chain(std::size_t order, const FitPoint& seed,
                                       double finest_factor = FINEST_FACTOR) const;
    // Fills a geometric chain's lags past the second from the first two.
    static void complete_chain(std::array<double, MAX_LAGS>& lags, std::size_t order);
    // Pattern search from `from`, steps halving to the finest (lags by `finest_factor`).
    FitPoint refine(const FitPoint& from, double first_factor, double finest_factor = FINEST_FACTOR) const;
    // The best point with the dead time held, or the whole lag (the lags' ratios kept),
    // searched from `from`.
    FitPoint best_at_dead_time(double dead_time, const FitPoint& from) const;
    FitPoint best_at_time_constant(double time_constant, const FitPoint& from) const;
    // Whether the point sits at an end of the search: its shortest lag at LAG_MIN or its
    // dead time at the limit.
    bool at_search_limit(const FitPoint& point) const;
    // The model a point stands for, with its ambient.
    ProcessModel model(const FitPoint& point) const;

  private:
    using Normal = std::array<std::array<double, MAX_BASES>, MAX_BASES>;
    using Vector = std::array<double, MAX_BASES>;
    struct Sums {
        Normal m;
        Vector b;
        double yy;
    };
    struct Solution {
        Vector w;
        double sse;
    };
    template <std::size_t N>
    Sums sums(const std::array<double, MAX_LAGS>& lags, double dead_time, const double* u) const;
    Sums sums_of(const std::array<double, MAX_LAGS>& lags, std::size_t order, double dead_time,
                 const std::array<double, 2>& offsets) const;
    // The centred output with `offsets` on the plateaus (mv_ itself where both are zero).
    const double* input(const std::array<double, 2>& offsets) const;
    Solution solve_bounded(const Sums& s, std::size_t order, Start start, double held) const;
    template <typename At>
    FitPoint line_minimum(double x, double h, double lowest, double highest, const At& at) const;

    std::vector<double> pv_;  // centred
    std::vector<double> mv_;  // centred, the last one repeated once past the window
    double step_;
    double pv_mean_ = 0.0;
    double mv_mean_ = 0.0;
    double spread_ = 0.0;
    double pv_total_ = 0.0;   // of the centred PV: zero but for rounding
    double pv_energy_ = 0.0;  // the centred PV's squares summed
    double dead_time_limit_ = 0.0;
    double ambient_high_ = AMBIENT_HIGH;
    std::size_t first_end_ = 0, last_begin_ = 0;
};

// Block means of `values`, `q` to a block (the last partial block dropped).
std::vector<double> block_means(const std::vector<double>& values, std::size_t q);

}  // namespace tuner
