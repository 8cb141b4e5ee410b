#include "trial_window.h"

#include <algorithm>

#include "recorded_window.h"

namespace trials {
namespace {

constexpr unsigned WINDOW_NOISE_SEED = 3;
// An oscillating loop is recorded once its swing has grown for this many (T + L).
constexpr double SWING_GROWTH_TIMES = 6.0;
constexpr double SWING_GROWTH_MAX = 20000.0;
// The nudge that starts the swing of a loop at rest.
constexpr double NUDGE = 2.0;

}  // namespace

tuner::Map window_request(const TrialPlant& t) {
    sim::Plant plant(t.process, WINDOW_NOISE_SEED, t.noise);
    plant.tuning = t.start;
    tuner::Map data;
    switch (t.window) {
        case WindowKind::heat_up:
            plant.sv = t.sv;
            data = sim::record_window(plant, t.window_seconds);
            break;
        case WindowKind::step:
        case WindowKind::moving_start:
        case WindowKind::faint_output:
            plant.settle_at(t.moving_for > 0 ? t.sv_early : t.sv_before);
            plant.sv = t.sv_before;
            plant.advance(t.moving_for);
            data = sim::record_window(plant, t.window_seconds, [&](int s) {
                if (s == t.step_at) plant.sv = t.sv;
            });
            break;
        case WindowKind::oscillating:
            plant.settle_at(t.sv - NUDGE);
            plant.sv = t.sv;
            plant.advance(std::min(SWING_GROWTH_MAX,
                                   SWING_GROWTH_TIMES * (t.process.time_constant() + t.process.dead_time)));
            data = sim::record_window(plant, t.window_seconds);
            break;
    }
    return sim::request_document(std::move(data), t.sv, t.start);
}

}  // namespace trials
