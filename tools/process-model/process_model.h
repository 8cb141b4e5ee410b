#pragma once

#include <array>
#include <cstddef>
#include <random>
#include <string_view>
#include <vector>

namespace sim {

// A heater around ambient 25 degC: the applied output u, less a load D (a heat loss: an
// open door, a cold batch), passes a dead time L and then a chain of lags (heater, load,
// thermowell, sensor):
//   dx1/dt = (K (u(t - L) - D) - x1) / tau1,  dxi/dt = (x(i-1) - xi) / taui,  PV = 25 + xn.
// One lag is first order plus dead time.
struct Heater {
    double gain;                   // K, degC per percent
    std::vector<double> lags;      // tau1..taun, s, one at least, each above zero
    double dead_time;              // L, s
    double time_constant() const;  // the lags' sum: the time the chain takes on average, s
};
// A chain of one lag: first order plus dead time.
Heater first_order(double gain, double time_constant, double dead_time);

struct Preset {
    const char* name;
    Heater heater;
    // Deliberately poor starting parameters, in register units.
    int p1, p2, rt, ctl;
};

const std::array<Preset, 3>& presets();
// The preset of that name, or nullptr.
const Preset* find_preset(std::string_view name);

// Controller parameters in register units (see the register map of the controller).
struct Tuning {
    int p1 = 30;   // proportional band, 0.1 degC
    int p2 = 60;   // integral time, s; 0 = off
    int rt = 0;    // derivative time, s; 0 = off
    int ctl = 2;   // control period, s; 0 = continuous, n = on/off for MV% of n seconds
    int chy = 5;   // hysteresis, 0.1 degC; stored only
    int fil = 0;   // PV filter time constant, s; 0 = none
    int fimv = 1;  // output filter time constant, 0.1 s; 1 = none
};

// The heater alone, advanced in steps of kStep seconds: the applied output enters its
// dead time (whole steps, the nearest to L) and then the chain, each lag stepped
// exactly for an input that moves in a straight line across the step (the lag before
// it moves smoothly; the output is held for the step).
class Process {
  public:
    static constexpr double kStep = 0.1;
    static constexpr double kAmbient = 25.0;

    explicit Process(const Heater& heater);

    // One step with `applied` percent of heat switched on now; returns PV after it.
    double step(double applied);
    // At rest at `pv` with `applied` percent on for longer than the dead time and the
    // load as it is: every lag where that heat holds it.
    void rest_at(double pv, double applied);
    // At rest under a periodic heat: `pattern` the heat of each step of a period, the
    // next step at position `next` of it. The lags are put where that pattern brings
    // them back to after every period (an on/off output ripples them about their mean:
    // started at the mean, a lag would take its own time to settle into the ripple), and
    // the dead time is filled with the pattern.
    void rest_under(const std::vector<double>& pattern, std::size_t next);
    double pv() const { return kAmbient + state_.back(); }
    // The load, percent of output; it enters with the heat, behind the dead time.
    double load = 0.0;

  private:
    // The lags' states one step on from `x`, driven by `heat` percent less the load.
    void advance_lags(std::vector<double>& x, double heat) const;

    double gain_;
    std::vector<double> decay_;   // exp(-kStep / tau) of each lag
    std::vector<double> follow_;  // 1 - tau (1 - decay) / kStep: how much of its input's move a lag follows
    std::vector<double> state_;   // x1..xn, degC above ambient
    std::vector<double> line_;    // the heat of the last dead time, oldest at `slot_`
    std::size_t slot_ = 0;
};

// The process with its PID controller, advanced in fixed steps of 0.1 s of
// process time. ISA-form PID on e = SV - PV, derivative on the measurement,
// output clamped to 0..100 % with conditional integration as anti-windup.
class Plant {
  public:
    static constexpr double kStep = Process::kStep;
    static constexpr double kAmbient = Process::kAmbient;

    // The preset's heater under its poor starting parameters.
    explicit Plant(const Preset& preset, unsigned noise_seed = 1, double noise = 0.05);
    // The heater under the default parameters of Tuning.
    explicit Plant(const Heater& heater, unsigned noise_seed = 1, double noise = 0.05);

    void step();
    void advance(double seconds);  // whole steps; fractions carry over to the next call
    // Puts the loop at rest at `set_point`: PV there, and the output, its history in the
    // dead time and the integral at the level that holds it (clamped to 0..100 %), as
    // hours of settling would under any stable tuning with an integral action; under a
    // time-proportioned output, the lags in the ripple its periods settle to.
    void settle_at(double set_point);

    double sv = 100.0;  // set point, degC
    Tuning tuning;
    // A load on the heater, percent of output (see Heater); 0 unless a test sets it.
    void set_load(double percent) { process_.load = percent; }
    double load() const { return process_.load; }

    double pv() const { return measured_; }  // what the controller sees (noisy, filtered)
    double true_pv() const { return process_.pv(); }
    double mv() const { return mv_out_; }           // controller output after its filter, percent
    double time() const { return steps_ * kStep; }  // process seconds since start

  private:
    // The heat applied over the coming step, percent (a time-proportioned output takes
    // the period's share as each period begins).
    double applied_output();
    // The heat of a time-proportioned `output` at step `position` of its period, percent.
    double heat_at(std::size_t position, double output) const;

    Heater heater_;
    Process process_;
    std::mt19937 rng_;
    double noise_;
    double measured_ = kAmbient;
    double integral_ = 0.0;
    double last_measured_ = kAmbient;
    double mv_raw_ = 0.0;
    double mv_out_ = 0.0;
    double period_output_ = 0.0;  // MV as the current control period began
    double carry_ = 0.0;
    long long steps_ = 0;
};

}  // namespace sim
