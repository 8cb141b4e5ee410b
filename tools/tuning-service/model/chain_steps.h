#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "process_model.h"

namespace tuner {

// A model's chain of lags at unit gain as a linear system in its lags' states,
// x' = A x + b v, PV = the last state, stepped exactly over a fixed step: the same
// arithmetic serves a simulation of the loop (the output held over each step) and the
// fit of a window (the output moving in a straight line between its records).
inline constexpr std::size_t MAX_STATES = MAX_LAGS + 2;
using Square = std::array<std::array<double, MAX_STATES>, MAX_STATES>;
using Column = std::array<double, MAX_LAGS>;

// e^m of the leading n x n block of `m` (n <= MAX_STATES), by scaling and squaring of a
// Taylor series: exact to rounding for the small, stable matrices of a chain.
Square matrix_exponential(const Square& m, std::size_t n);

// x[k+1] = decay x[k] + now u[k - delay] + previous u[k - delay - 1] for an input held over
// each step of `step` seconds and a dead time of (delay + f) steps: the input of step
// k - delay - 1 still arrives for the first f of the step.
struct HeldSteps {
    std::size_t lags;
    Square decay;
    Column now, previous;
    std::size_t delay;
};
HeldSteps held_steps(const std::vector<double>& lags, double dead_time, double step);

// x[k+1] = decay x[k] + before u[k-d-1] + now u[k-d] + after u[k-d+1] for records one step
// apart with the input taken as the straight line between them and a dead time of
// (d + f) steps: over the first f of step k the delayed input runs from record k-d-1 to
// k-d, and then from k-d to k-d+1.
// The same weights by the part of the step they act in: `early` for the first f of it
// (its line from record k-d-1 to k-d), `late` for the rest (from k-d to k-d+1), each for
// the line's left and right record; before = early_left, now = early_right + late_left,
// after = late_right.
struct RecordSteps {
    std::size_t lags;
    Square decay;
    Column before, now, after;
    Column early_left, early_right, late_left, late_right;
    std::size_t delay;
};
RecordSteps record_steps(const std::vector<double>& lags, double dead_time, double step = 1.0);

// One step of the state of `lags` states: x <- decay x + input.
inline void advance(std::size_t lags, const Square& decay, Column& x, const Column& input) {
    // Lower triangular: each lag's next state needs only its own and earlier lags' present
    // ones, so the last lag goes first and the states change in place (a copy of the whole
    // column would wait on its own stores).
    for (std::size_t i = lags; i-- > 0;) {
        double sum = input[i];
        for (std::size_t j = 0; j <= i; ++j) sum += decay[i][j] * x[j];
        x[i] = sum;
    }
}

}  // namespace tuner
