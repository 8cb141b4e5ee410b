/*
 * Draws the whole timetable of a soak from one random generator before anything runs. make_plan
 * lays out the fault spells first and the AI calls after them, on two separate time lines that may
 * overlap. Both use the same generator, so one draw more or fewer for a fault changes everything
 * drawn after it, AI calls included. describe turns the finished plan into text, faults before
 * calls.
 */
#include "soak_plan.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace soak {
namespace {

// Registers of the poll: SV, MV, PV.
constexpr std::array<int, 3> POLLED = {0, 257, 258};

double uniform(std::mt19937& rng, double lo, double hi) {
    return std::uniform_real_distribution<>(lo, hi)(rng);
}
// The distribution includes both ends, hence count - 1: pick(rng, 3) gives 0, 1 or 2. `count` must
// be at least 1.
int pick(std::mt19937& rng, int count) { return std::uniform_int_distribution<>(0, count - 1)(rng); }

std::string fault_command(const std::string& kind, std::mt19937& rng) {
    // Drawn for every kind, though only exception and late name a register.
    const std::string reg = std::to_string(POLLED[static_cast<std::size_t>(pick(rng, 3))]);
    if (kind == "silent") return "silent on";
    if (kind == "badcrc") return "badcrc on";
    if (kind == "exception") return "fail " + reg;
    // Late up to 1 s past the response time-out of 3 s: what the line guard is made for.
    if (kind == "late") return "late " + reg + " " + std::to_string(300 + pick(rng, 3701));
    // A turnaround within the time-out: every reply comes, but late.
    if (kind == "delay") return "delay " + std::to_string(100 + pick(rng, 2401));
    // Takes whatever is not named above, which for make_plan's kinds is unplug alone; a kind added
    // there needs its own line here.
    return "unplug";
}

}  // namespace

const char* service_name(Service service) {
    switch (service) {
        case Service::reference:
            return "reference";
        case Service::slow:
            return "slow";
        case Service::failing:
            return "failing";
        case Service::gone:
            return "gone";
        case Service::killed:
            return "killed";
    }
    return "?";
}

Plan make_plan(unsigned seed, double seconds, double first) {
    std::mt19937 rng(seed);
    const bool short_run = seconds <= 300;
    Plan plan;

    std::vector<std::string> kinds = {"silent", "badcrc", "exception", "late", "delay", "unplug"};
    // Starting at the end makes the first pass shuffle, so the first round is in random order too.
    std::size_t next_kind = kinds.size();
    for (double t = first;;) {
        if (next_kind == kinds.size()) {
            std::shuffle(kinds.begin(), kinds.end(), rng);
            next_kind = 0;
        }
        const double lasts = short_run ? uniform(rng, 3, 5) : uniform(rng, 3, 20);
        // A spell that would overrun ends the faults for good, with no shorter one tried, so the
        // last round may be incomplete.
        if (t + lasts > seconds) break;
        const std::string& kind = kinds[next_kind++];
        plan.faults.push_back({t, lasts, kind, fault_command(kind, rng)});
        // In a short run a round takes at most six spells and five gaps of 5 s each, 55 s in all,
        // so it fits a minute when `first` is 5 or less.
        t += lasts + (short_run ? uniform(rng, 3, 5) : uniform(rng, 5, 25));
    }

    std::vector<Service> services = {Service::reference, Service::slow, Service::failing, Service::gone,
                                     Service::killed};
    std::size_t next_service = services.size();
    // With `seconds` at 60, calls fall at 8, 20, 32, 44 and 56 s, one for each of the five
    // services.
    for (double t = short_run ? 8 : 90; t < seconds; t += short_run ? 12 : uniform(rng, 120, 240)) {
        if (next_service == services.size()) {
            std::shuffle(services.begin(), services.end(), rng);
            next_service = 0;
        }
        AiCall call;
        call.at = t;
        call.service = services[next_service++];
        call.slow_seconds = short_run ? uniform(rng, 3, 5) : uniform(rng, 10, 60);
        call.kill_after = uniform(rng, 0.1, 2);
        call.minutes = pick(rng, 2) ? 10 : 120;
        call.recommend_same = pick(rng, 2);
        call.use = pick(rng, 3) == 0;
        plan.ai_calls.push_back(call);
    }
    return plan;
}

std::string describe(const Plan& plan) {
    std::string text;
    char line[160];
    for (const auto& f : plan.faults) {
        std::snprintf(line, sizeof line, "  %7.1f s  %-9s %-16s for %4.1f s\n", f.at, f.kind.c_str(),
                      f.on.c_str(), f.lasts);
        text += line;
    }
    for (const auto& c : plan.ai_calls) {
        std::snprintf(line, sizeof line, "  %7.1f s  AI via %-9s (last %d min%s)\n", c.at,
                      service_name(c.service), c.minutes, c.use ? ", written if recommended" : "");
        text += line;
    }
    return text;
}

}  // namespace soak
