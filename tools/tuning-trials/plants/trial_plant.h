#pragma once

#include <string>

#include "judged_loop.h"
#include "process_model.h"

namespace trials {

// The kinds of process a trial draws (see plant_draws.h).
//   first_order  one lag and a dead time: the form the service's first fit assumes
//   chain        a chain of lags behind a dead time, in the shapes of Astrom and
//                Hagglund's benchmark batch
enum class Family { first_order, chain };
const char* family_name(Family family);  // "first-order", "chain"

// The kinds of history window an operator submits.
//   heat_up       the loop heating from ambient to its set point under its poor start,
//                 the output at its limit for much of the time
//   step          the loop at rest at its set point, then one change of the set point
//   oscillating   the loop swinging under settings so tight that it never settles
//   moving_start  a step window whose loop is still moving from an earlier change of
//                 the set point when the window begins
//   faint_output  a step window on a strong heater under a wide band: the output
//                 moves by 1~3 % for the whole change, about what whole-percent
//                 records blur
enum class WindowKind { heat_up, step, oscillating, moving_start, faint_output };
const char* kind_name(WindowKind kind);
// Whether the window holds a change of the set point or a heat-up: what a window must
// show for an answer.
bool holds_a_change(WindowKind kind);

// A process with an operator's loop on it and the window the operator picked.
struct TrialPlant {
    std::string
        id;  // what `tuning-trials --plant` replays: "first-order:SEED", "chain:SEED", "regression:NAME"
    Family family;
    sim::Heater process;  // the true process
    sim::Tuning start;    // the settings the window shows (for an oscillating window, its tight ones)
    WindowKind window;
    int window_seconds;
    int step_at;       // the set point's change in a step window, seconds into it; 0 for none
    double noise;      // +-degC on the window's measurement
    double sv_early;   // where a moving start's loop rested before its earlier change
    int moving_for;    // seconds from that earlier change to the window's start; 0 at rest at sv_before
    double sv_before;  // a step window's set point before its change
    double sv;         // the set point the window ends at (and the loop rests at)
    double sv_step;    // the judged step's end
};
std::string describe(const TrialPlant& plant);

// What every answer is judged on: the step from rest at the set point, the heat-up from
// ambient to the set point, and a load of JUDGED_LOAD percent of output at rest there.
inline constexpr double JUDGED_LOAD = 10.0;
Change judged_step(const TrialPlant& plant);
Change judged_heat_up(const TrialPlant& plant);
Change judged_load(const TrialPlant& plant);

}  // namespace trials
