/*
 * Turns a trial plant into text and into the changes its answers are judged on. describe() joins
 * the plant's id, process, window and start settings into one line, taking the window's word from
 * kind_name(). The judged_ functions only fill in a Change from the plant's set points; running it
 * is left to the caller.
 */
#include "trial_plant.h"

#include <cstdio>

namespace trials {

const char* family_name(Family family) { return family == Family::chain ? "chain" : "first-order"; }

const char* kind_name(WindowKind kind) {
    switch (kind) {
        case WindowKind::heat_up:
            return "heat-up";
        case WindowKind::step:
            return "step";
        case WindowKind::oscillating:
            return "oscillating";
        case WindowKind::moving_start:
            return "moving-start";
        case WindowKind::faint_output:
            return "faint-output";
    }
    // Reached only by a value outside the enumerators, as each case returns.
    return "?";
}

bool holds_a_change(WindowKind kind) { return kind != WindowKind::oscillating; }

std::string describe(const TrialPlant& t) {
    std::string lags;
    // The separator depends on what is already joined, so lags of 400, 200 and 100 read
    // "400/200/100" with no stray slash.
    for (const double tau : t.process.lags) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s%.4g", lags.empty() ? "" : "/", tau);
        lags += buf;
    }
    char change[96] = "";
    // A step_at of 0 marks a window without a change; the text then stays empty and sv_before is
    // not quoted.
    if (t.step_at > 0)
        std::snprintf(change, sizeof change, " (%.1f -> %.1f at %d s)", t.sv_before, t.sv, t.step_at);
    char early[96] = "";
    if (t.moving_for > 0)
        std::snprintf(early, sizeof early, ", %d s after a change from %.1f", t.moving_for, t.sv_early);
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "%s: K %.3g lags %s L %.4g, %s window %d s%s%s, noise %.2g, SV %.1f, judged step to %.1f, "
                  "start %d/%d/%d/%d",
                  t.id.c_str(), t.process.gain, lags.c_str(), t.process.dead_time, kind_name(t.window),
                  t.window_seconds, change, early, t.noise, t.sv, t.sv_step, t.start.p1, t.start.p2,
                  t.start.rt, t.start.ctl);
    return buf;
}

Change judged_step(const TrialPlant& t) { return {t.sv, t.sv_step}; }

Change judged_heat_up(const TrialPlant& t) { return {sim::Plant::kAmbient, t.sv, true}; }

// Both ends are the set point, so the load in the last field is the only disturbance.
Change judged_load(const TrialPlant& t) { return {t.sv, t.sv, false, JUDGED_LOAD}; }

}  // namespace trials
