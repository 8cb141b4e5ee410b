#include "regression_plants.h"

#include <string>

namespace trials {
namespace {

struct Window {
    WindowKind kind;
    int seconds;
    int step_at;
    double noise;
    double sv_before, sv, sv_step;
    double sv_early = 0.0;  // a moving start's
    int moving_for = 0;
};

TrialPlant plant(const char* name, Family family, const sim::Heater& process, const sim::Tuning& start,
                 const Window& w) {
    TrialPlant t{};
    t.id = std::string("regression:") + name;
    t.family = family;
    t.process = process;
    t.start = start;
    t.window = w.kind;
    t.window_seconds = w.seconds;
    t.step_at = w.step_at;
    t.noise = w.noise;
    t.sv_before = w.sv_before;
    t.sv = w.sv;
    t.sv_step = w.sv_step;
    t.sv_early = w.sv_early;
    t.moving_for = w.moving_for;
    return t;
}

TrialPlant first_order(const char* name, double gain, double lag, double dead_time, const sim::Tuning& start,
                       const Window& w) {
    return plant(name, Family::first_order, sim::first_order(gain, lag, dead_time), start, w);
}

// A routine window on the chains: the loop at 100 degC, the set point raised to 110 half
// an hour into two hours; judged on a step on to 120.
constexpr int ROUTINE_SECONDS = 7200, ROUTINE_STEP_AT = 1800;
constexpr double ROUTINE_NOISE = 0.3;
Window routine() {
    return {WindowKind::step, ROUTINE_SECONDS, ROUTINE_STEP_AT, ROUTINE_NOISE, 100.0, 110.0, 120.0};
}

std::vector<TrialPlant> all() {
    using W = WindowKind;
    Window creeping = routine();
    creeping.kind = W::moving_start;
    creeping.sv_early = 90.0;  // the set point raised to 100 degC two hours before the window
    creeping.moving_for = 7200;
    return {
        first_order("first-order-5146", 3.0863321844884597, 133.18040787254685, 3.8411331226891785,
                    sim::Tuning{384, 71, 0, 5},
                    {W::step, 612, 76, 0.29999999999999999, 83.700000000000003, 91.5, 111.5}),
        first_order("first-order-5468", 6.1406114487565313, 118.31531941155856, 69.031271626844131,
                    sim::Tuning{9999, 278, 0, 0},
                    {W::step, 1136, 103, 0.29999999999999999, 196.90000000000001, 183.19999999999999,
                     203.19999999999999}),
        first_order("first-order-5160", 8.2967154078864702, 1343.6849841638632, 17.952107169229464,
                    sim::Tuning{2058, 3479, 0, 20},
                    {W::step, 7200, 1500, 0.29999999999999999, 364.30000000000001, 347.30000000000001,
                     367.30000000000001}),
        first_order("first-order-5311", 3.5949249390888349, 1362.7660662375274, 373.7166294220541,
                    sim::Tuning{7363, 760, 0, 1},
                    {W::step, 7200, 1800, 0, 169.19999999999999, 163.69999999999999, 183.69999999999999}),
        first_order("first-order-5107", 1.0465329905411211, 936.71308888955912, 21.551546355970093,
                    sim::Tuning{41, 466, 0, 2},
                    {W::step, 7200, 1219, 0, 41, 59.600000000000001, 63.299999999999997}),
        first_order("first-order-5322", 1.3245315179284296, 110.00958931497591, 1.2775385970744915,
                    sim::Tuning{92, 38, 0, 5},
                    {W::heat_up, 832, 0, 0.29999999999999999, 0, 50.299999999999997, 54.799999999999997}),
        first_order("first-order-5479", 0.73625152054760978, 1061.827275855816, 74.712086953955506,
                    sim::Tuning{94, 864, 0, 5},
                    {W::step, 4764, 1257, 0.29999999999999999, 60.5, 47.700000000000003, 52}),
        plant("chain-creeping", Family::chain, {4.0, {400.0, 200.0, 100.0, 50.0}, 3.0},
              sim::Tuning{9999, 600, 0, 2}, creeping),
        plant("chain-four-equal", Family::chain, {3.0, {100.0, 100.0, 100.0, 100.0}, 5.0},
              sim::Tuning{9999, 150, 0, 2}, routine()),
        plant("chain-faint-output", Family::chain, {9.0, {193.0, 17.0, 44.0}, 8.0},
              sim::Tuning{9999, 136, 0, 2}, routine()),
        // Drawn plants that failed, written out as the generator drew them.
        // A quick lag under a one-second period: its ripple stands PV's records off what
        // the controller integrated, which winds the recomputed output away from the truth.
        first_order("first-order-3593602162", 9.8904484581482794, 88.821088497931171, 6.6841195033774046,
                    sim::Tuning{9999, 116, 0, 1},
                    {W::faint_output, 807, 65, 0.29999999999999999, 233.5, 253.5, 273.5}),
        // A heat-up whose output creeps by half a percent over an hour at its end, which
        // the records show as one step of a whole percent (and the fit took for dynamics).
        first_order("first-order-1577749693", 2.5352739607023529, 1219.0780598859005, 45.664808106831359,
                    sim::Tuning{240, 2082, 0, 1}, {W::heat_up, 7200, 0, 0, 0, 74.900000000000006, 94.900000000000006}),
        // A chain of four whose step the set's envelope held, though no model of it lagged as
        // much where the loop crosses over.
        plant("chain-3593602064", Family::chain,
              {0.85274121487341914, {32.191954138545327, 17.003963212974359, 8.9815847681637671, 4.7441213520245356},
               15.471898641554349},
              sim::Tuning{9999, 64, 0, 0},
              {W::moving_start, 609, 83, 0.29999999999999999, 34.600000000000001, 40.700000000000003, 45,
               29.300000000000001, 28}),
        // A swinging loop whose design never met its nominal model: every other model of the
        // set had more gain per lag.
        first_order("first-order-3593602183", 9.7415090083930167, 334.33604842996925, 5.9937933108727588,
                    sim::Tuning{89, 186, 0, 5}, {W::oscillating, 1781, 0, 0, 0, 453.80000000000001, 473.80000000000001}),
    };
}

}  // namespace

const std::vector<TrialPlant>& regression_plants() {
    static const std::vector<TrialPlant> plants = all();
    return plants;
}

}  // namespace trials
