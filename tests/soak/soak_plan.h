#pragma once

#include <random>
#include <string>
#include <vector>

namespace soak {

// What the soak does when, drawn in advance from one seed, so that a run can be
// repeated. Times are seconds from the start of the soak.

// One fault on the line: `on` (a simulator command) at `at`, "reset" `lasts`
// seconds later (which also plugs a pulled-out port back in).
struct FaultSpell {
    double at = 0;
    double lasts = 0;
    std::string kind;  // silent, badcrc, exception, late, delay, unplug
    std::string on;
};

// How the tuning service behaves for one request of the AI flow.
enum class Service {
    reference,  // the reference service, answering
    slow,       // a server that answers only after `slow_seconds`
    failing,    // a server that answers 500
    gone,       // the reference service stopped before the request
    killed,     // the reference service frozen before the request (it takes the
                // connection and never answers) and killed `kill_after` seconds into it
};
const char* service_name(Service service);

// One run of the AI flow from the main window's button.
struct AiCall {
    double at = 0;
    Service service = Service::reference;
    double slow_seconds = 0;
    double kill_after = 0;
    int minutes = 10;             // the dialog's shortcut: the last 10 minutes or 2 hours
    bool recommend_same = false;  // the slow server recommends the oven's own parameters
    bool use = false;             // a recommendation is written rather than discarded
};

struct Plan {
    std::vector<FaultSpell> faults;
    std::vector<AiCall> ai_calls;
};

// Faults come in rounds that hold every kind once, in a random order, each followed
// by a clean stretch, from `first` on until `seconds`; a spell never reaches past
// the end. Runs of a few minutes or less use short spells, so that one minute holds
// a whole round. AI calls come every 2 to 4 minutes (every 12 s in short runs, so
// that one minute holds every service) with the services in rounds of their own. Slow answers take 10 to 60 s
// (3 to 5 s in short runs): well within the client's time-out of 180 s per wait.
Plan make_plan(unsigned seed, double seconds, double first);

// The plan as text, one line per spell or call.
std::string describe(const Plan& plan);

}  // namespace soak
