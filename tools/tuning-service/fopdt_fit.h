#pragma once

#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "tuning_model.h"

namespace tuner {

// The first-order-plus-dead-time model that best explains a window of samples taken one
// second apart, found by simulating the model from the recorded output over the whole
// window and minimising the squared difference to the recorded PV. Gain, offset, the
// state at the window's start and the output before it follow by linear least squares
// for each time constant and dead time; those two come from a coarse grid refined by
// pattern search (time constant 1~50,000 s, dead time 0~MAX_DEAD_TIME s in tenths of a
// second and at most half the window). Measurement noise and the 0.1 degC
// rounding of PV average out over the window, and a loop that is merely settled before
// and after a set-point change still tells gain and time constant apart.

// How the window begins: anyhow (the lag's state at its start is a weight of its
// own), or at rest under the output that was applied before it (a heat-up from a cold
// plant, a step from a settled loop). A window whose output holds still for longer than
// the dead time cannot tell a long dead time after an output it had before from a short
// one after its own first records: at rest it must.
enum class Start { free, rest };

// One point of the fit: time constant and dead time, and what least squares gave there.
struct FitPoint {
    double time_constant = 0.0;       // s
    double dead_time = 0.0;           // s
    double sse = INFINITY;            // squared simulation error, degC^2
    double gain = 0.0;                // degC per percent
    double mv_noise = 0.0;            // share of the simulated response's variation that is MV noise
    std::array<double, 4> weights{};  // offset, gain, output before the window, state at its start
    Start start = Start::free;
};

inline constexpr double MAX_DEAD_TIME = 3600.0;
// degC: where a heater's PV rests with no output (the room it stands in); percent: the
// output a controller gives.
inline constexpr double AMBIENT_LOW = 0.0, AMBIENT_HIGH = 45.0;
inline constexpr double OUTPUT_LOW = 0.0, OUTPUT_HIGH = 100.0;

class WindowFitter {
  public:
    // `samples` must outlive the fitter; at least 8 of them, `seconds_per_sample` apart
    // (times are then counted in that unit).
    explicit WindowFitter(const std::vector<Sample>& samples, double seconds_per_sample = 1.0);

    FitPoint evaluate(double time_constant, double dead_time, Start start) const;
    // The recorded PV less the model's at each sample.
    std::vector<double> residuals(const FitPoint& point) const;
    // Squared deviation of PV from its mean: the error of a model that explains nothing.
    double spread() const { return spread_; }
    double dead_time_limit() const { return dead_time_limit_; }
    std::size_t size() const { return samples_.size(); }
    double mean_output() const { return mv_mean_; }  // percent

    // The best points of a coarse grid, refined by pattern search from their best few:
    // for a free start and for a start at rest.
    std::array<FitPoint, 2> best_fits() const;
    // The best point with the dead time, or the time constant, held; searched from `from`.
    FitPoint best_at_dead_time(double dead_time, const FitPoint& from) const;
    FitPoint best_at_time_constant(double time_constant, const FitPoint& from) const;
    // Whether the time constant or the dead time is at an end of its search range.
    bool at_search_limit(const FitPoint& point) const;
    // The model a point stands for, with how well it explains the window.
    Fopdt model(const FitPoint& point) const;

  private:
    static constexpr std::size_t BASES = 4;
    using Normal = std::array<std::array<double, BASES>, BASES>;
    using Vector = std::array<double, BASES>;
    struct Solution {
        Vector w;    // offset, gain, output before the window, state at its start
        double sse;  // the squared error left
    };
    static Solution solve_mapped(const Normal& m, const Vector& b, double yy, const Normal& map,
                                 std::size_t free, const Vector& shift);
    Solution solve_bounded(const Normal& m, const Vector& b, double yy, Start start) const;
    // The normal equations of one time constant and dead time, before any weight is
    // bound.
    struct Sums {
        Normal m;
        Vector b;
        double yy;
        double time_constant, dead_time, mv_noise;
    };
    Sums sums(double time_constant, double dead_time) const;
    FitPoint point(const Sums& sums, Start start) const;
    enum class Moving { both, time_constant, dead_time };
    FitPoint refine(FitPoint best, Moving moving, double first_ratio, double finest_factor,
                    double finest_step) const;
    template <typename At>
    FitPoint line_minimum(double x, double h, double lowest, double highest, const At& at) const;

    const std::vector<Sample>& samples_;
    std::vector<double> centred_pv_;
    std::vector<double> centred_mv_;
    double pv_mean_ = 0.0;
    double mv_mean_ = 0.0;
    double spread_ = 0.0;
    double mv_noise_variance_ = 0.0;  // percent^2
    double dead_time_limit_ = 0.0;
};

// How well the window pins the model: every model whose squared error stays within
// `tolerance` of the best one's explains the window about as well. The tolerance is
// SPREAD_CHI_SQUARE over the effective number of independent samples: the number of
// samples over the integrated autocorrelation time of the best model's residuals
// (noise, rounding and what the model cannot explain make them anything but
// independent), at most VALLEY_TOLERANCE (a residual that what the model cannot
// explain keeps smooth for minutes counts a handful of samples, and would take in
// models that explain the window far worse). The ranges are those of the models at
// the ends of the profiles along dead time and time constant (each with its own best
// other parameters); `extremes` are those models, without repeats. The records themselves are not what
// statistics assume: the output is rounded to whole percents and carries the controller's reaction to
// measurement noise, errors in the input that no error in the output reveals. A window that shows only part
// of the process (swings much faster than it settles, an output that moves a few percent) leaves a valley of
// models with a longer lag and a larger gain, or a shorter lag, a smaller gain and another dead time, that
// explain it nearly as well, and those input errors pick the fit's place in it: the models at both ends of
// the time constant's profile within VALLEY_TOLERANCE of the best (by doublings) are extremes too, and so is
// the free start's best fit where the window is taken to begin at rest. Where the fit holds the ambient at a
// bound, the model with the ambient at the other bound (and the same gain over time constant) is one more:
// the window could not tell the gain.
inline constexpr double SPREAD_CHI_SQUARE = 4.0;
inline constexpr double VALLEY_TOLERANCE = 0.3;
struct Range {
    double low, high;
};
struct ModelSpread {
    Range gain, time_constant, dead_time;
    std::vector<Fopdt> extremes;
    double effective_samples;
    double tolerance;
};

struct FopdtFit {
    Fopdt best;
    ModelSpread spread;
};
// None when there are fewer than 8 samples or PV never changes. Cost linear in the
// number of samples: about 1,500 simulations of the window.
std::optional<FopdtFit> fit_fopdt(const std::vector<Sample>& samples);

// What a fitted model is good for. A recommendation needs a credible one:
//   noisy_output  the recorded output jumps so much from one second to the next (a
//                 derivative action on a noisy measurement) that more than MAX_MV_NOISE
//                 of the simulated response's variation is that noise: the gain cannot
//                 be told, and the fitted one comes out far too small
//   poor_fit      gain not positive, a time constant at the bottom or a dead time at
//                 the top of the search, or a fit below MIN_FIT
inline constexpr double MIN_FIT = 0.9;
inline constexpr double MAX_MV_NOISE = 0.15;
enum class ModelVerdict { credible, noisy_output, poor_fit };
ModelVerdict judge_model(const Fopdt& model);

}  // namespace tuner
