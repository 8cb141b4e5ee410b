#pragma once

namespace tuner {

// Clears the upper halves of the processor's 256-bit vector registers where it has
// them. Code built for AVX that returns with them in use (Qt's text and line drawing
// does) makes every SSE instruction that follows wait on them: mapping and reducing
// a day of samples after a paint's texts took twice as long. Called before such loops.
void clear_upper_vector_state();

}  // namespace tuner
