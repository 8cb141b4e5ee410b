#pragma once

#include <string>

#include "judged_loop.h"
#include "process_model.h"

namespace trials {

// The kinds of history window an operator submits.
//   heat_up      the loop heating from ambient to its set point under its poor start,
//                the output at its limit for much of the time
//   step         the loop at rest at its set point, then one change of the set point
//   oscillating  the loop swinging under settings so tight that it never settles
enum class WindowKind { heat_up, step, oscillating };
const char* kind_name(WindowKind kind);

// A random process with a random operator's loop on it, drawn from one seed so that
// any case can be replayed alone:
//   gain 0.5~10 degC/%, time constant 30~2,000 s, dead time 1~150 % of it (each
//   log-uniform); a control period of 0, 1, 2, 5, 10 or 20 s, at most a twentieth of
//   the time constant (0 = continuous output)
//   the set point held with 15~55 % of output; the judged set-point step up from there
//   by what 3~10 % more output holds, within 2~20 degC
//   the start poor but stable: the lambda rule (closed-loop time constant three dead
//   times, integral time T) with its gain off by a factor 0.15~2.5 and its integral
//   time by 0.2~3, drawn again while the loop would not settle on the true process
//   the window's kind, its length (within the 5 minutes to 2 hours an operator may
//   pick), and its measurement noise, +-0.3 degC or none; a step window's change of
//   5~20 degC up or down, within 5~90 % of output
struct TrialPlant {
    unsigned seed;
    sim::Heater process;  // the true process
    sim::Tuning start;    // the settings the window shows (for an oscillating window, its tight ones)
    WindowKind window;
    int window_seconds;
    int step_at;       // the set point's change in a step window, seconds into it
    double noise;      // +-degC, on the window and the judged runs
    double sv_before;  // a step window's set point before its change
    double sv;         // the set point the window ends at (and the loop rests at)
    double sv_step;    // the judged step's end
};
TrialPlant random_plant(unsigned seed);
std::string describe(const TrialPlant& plant);

// The two changes every answer is judged on: the step from rest at the set point, and
// the heat-up from ambient to the set point.
Change judged_step(const TrialPlant& plant);
Change judged_heat_up(const TrialPlant& plant);

}  // namespace trials
