#pragma once

#include <optional>
#include <vector>

#include "model/process_model.h"
#include "window/window_samples.h"

namespace tuner {

// The controller's output as it was, finer than its whole-percent records. The records
// round an output that the controller computed from the PV it measured, which the window
// holds to a tenth of a degree: where the settings are known and their proportional
// gain is low enough that a tenth of a degree moves the output by less than the
// rounding (MAX_RECOMPUTE_GAIN), the output is recomputed by the controller's own law
// (ISA form, no derivative, the integral summed by the trapezoid rule over the records)
// over every stretch of records strictly within the output's limits (where the integral
// runs freely). The unknowns of a stretch, the integral at its start and the set value
// (one change of it within a stretch, at a time found by search), follow from the
// records: the change's time by least squares, the rest where the largest miss is least. A stretch is taken
// recomputed only where every record is the recomputed output rounded, within RECOMPUTE_SLACK plus what PV's
// own rounding moves it by; elsewhere, and with a derivative action or unknown settings, the records stand
// (unstepped_outputs). A slowly moving output that the records show as a staircase of one or two steps thus
// keeps its true shape, and a change of the set value too small to move the records at all still shows.
inline constexpr double MAX_RECOMPUTE_GAIN = 10.0;  // percent per degC
inline constexpr double RECOMPUTE_SLACK = 0.55;     // percent, half a record's step and a little
inline constexpr std::size_t MIN_RECOMPUTED_STRETCH = 30;
// What a recomputed output must move, at least, to tell the gain (see excitation):
// precise to a few hundredths of a percent, half a percent is plenty.
inline constexpr double MIN_RECOMPUTED_MV_SPAN = 0.5;
// A change of the set value too small to move the records by a whole percent may fit
// them at more than one time; the other outputs that fit are `alternatives` (at most
// MAX_ALTERNATIVES), which only the PV that follows tells apart.
inline constexpr std::size_t MAX_ALTERNATIVES = 8;
struct ControllerOutput {
    std::vector<double> output;                     // percent, one per sample
    std::size_t recomputed = 0;                     // samples whose output was recomputed
    std::vector<std::vector<double>> alternatives;  // other outputs the records allow
};
// `pv_bias` (degC): how far PV's records may stand off what a time-proportioned controller
// measured (sampled_ripple; half their resolution where nothing tells more); where that
// winds a stretch's recomputed integral by more than the records' rounding, the outputs
// its law gives on PV that far off either way are alternatives too.
ControllerOutput controller_output(const std::vector<Sample>& samples,
                                   const std::optional<PidParams>& settings, double set_point,
                                   double pv_bias = PV_RESOLUTION / 2.0);

}  // namespace tuner
