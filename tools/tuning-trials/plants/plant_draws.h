#pragma once

#include "trial_plant.h"

namespace trials {

// A random process with a random operator's loop and window on it, drawn from one seed
// so that any case can be replayed alone; each family draws from its own generator, so
// that the same seed names a different plant in each.
//
// First order (as the trials have always drawn them; a seed names the same process,
// start and, on three seeds in five, the same window as before the newer kinds):
//   gain 0.5~10 degC/%, time constant 30~2,000 s, dead time 1~150 % of it (each
//   log-uniform).
// Chains, in the shapes of Astrom and Hagglund's benchmark batch, a third each:
//   n equal lags, n = 2~4; a dominant lag with 1~3 smaller ones of 3~40 % of it
//   (log-uniform); the chain T, aT, a^2 T, a^3 T with a = 0.2~0.8. The lags' sum
//   60~3,000 s, dead time 0.5~40 % of it, gain 0.5~10 degC/% (each log-uniform).
// Both:
//   a control period of 0, 1, 2, 5, 10 or 20 s, at most a twentieth of the lags' sum
//   (0 = continuous output);
//   the set point held with 15~55 % of output; the judged step up from there by what
//   3~10 % more output holds, within 2~20 degC;
//   the start poor but stable: the lambda rule (closed-loop time constant three dead
//   times, integral time the lag) on the chain's half-rule approximation (see
//   half_rule) with its gain off by a factor 0.15~2.5 and its integral time by 0.2~3,
//   drawn again while the loop would not settle on the true process;
//   the window's kind (a fifth each), its length (within the 5 minutes to 2 hours an
//   operator may pick) and its measurement noise, +-0.3 degC or none:
//     step, moving start: a change of 5~20 degC up or down, within 5~90 % of output; a
//       moving start's loop changed its set point 5~20 degC 0.1~0.8 (T + L) before the
//       window, from where it had rested;
//     faint output: a gain of 3~10 degC/% (instead of the family's), a wide band
//       (Kc K 0.2~1, P1 at most 9999) with an integral time that makes the loop take
//       0.4~2.5 times (T + L) (Ti = Kc K (lambda + L)), drawn again while it would not
//       settle; a change of 1~3 % of output's worth, within 2~20 degC.
TrialPlant first_order_plant(unsigned seed);
TrialPlant chain_plant(unsigned seed);
TrialPlant drawn_plant(Family family, unsigned seed);

}  // namespace trials
