// tuning-trials: the tuning service tried on random plants, each answer judged on its
// true process. Prints on its first line the seed base and the command that replays the
// run, then every plant's figures and each family's summary (see family_summary).
//   --count N        N plants of each family, seeds base .. base + N - 1 (default 500)
//   --seed S         the seed base; a fresh one from the system's entropy without it
//   --family F       first-order or chain alone
//   --plant ID       this plant alone (first-order:SEED, chain:SEED, regression:NAME);
//                    may be given again
//   --regressions    the fixed list of plants that once went wrong (regression_plants.h)
//   --no-comparators no relay and no best PI: the answers' own figures only, faster
//   --threads J      trials at once (default: the machine's cores)
// --plant and --regressions run those plants alone, unless --count or --seed asks for a
// random draw as well.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "plant_ids.h"
#include "regression_plants.h"
#include "seed_base.h"
#include "trial_summary.h"

namespace {

constexpr const char* USAGE =
    "usage: tuning-trials [--count N] [--seed S] [--family first-order|chain] [--plant ID]... "
    "[--regressions]\n"
    "                     [--no-comparators] [--threads J]\n";

int usage_error(const std::string& why) {
    std::fprintf(stderr, "tuning-trials: %s\n%s", why.c_str(), USAGE);
    return 2;
}

bool read_number(const char* text, unsigned long& out) {
    char* end = nullptr;
    out = std::strtoul(text, &end, 10);
    return *text != '\0' && *text != '-' && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long count = 500, base = 0, threads = std::max(1u, std::thread::hardware_concurrency());
    bool seed_given = false, count_given = false, regressions = false, comparators = true;
    std::optional<trials::Family> family;
    std::vector<std::string> ids;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", USAGE);
            return 0;
        }
        if (arg == "--regressions") {
            regressions = true;
            continue;
        }
        if (arg == "--no-comparators") {
            comparators = false;
            continue;
        }
        if (i + 1 == argc) return usage_error(arg + " needs a value");
        const char* value = argv[++i];
        unsigned long number = 0;
        if (arg == "--family") {
            family = trials::family_by_name(value);
            if (!family) return usage_error(std::string("no family ") + value);
        } else if (arg == "--plant") {
            if (!trials::plant_by_id(value)) return usage_error(std::string("no plant ") + value);
            ids.push_back(value);
        } else if (!read_number(value, number)) {
            return usage_error("bad number for " + arg + ": " + value);
        } else if (arg == "--count") {
            count = number, count_given = true;
        } else if (arg == "--seed") {
            if (number > trials::SEED_BASE_LIMIT) return usage_error("seed base above 4000000000");
            base = number, seed_given = true;
        } else if (arg == "--threads") {
            threads = std::max(1ul, number);
        } else {
            return usage_error("unknown option " + arg);
        }
    }
    std::string replay = "tuning-trials";
    for (const std::string& id : ids) replay += " --plant " + id;
    if (regressions) {
        replay += " --regressions";
        for (const trials::TrialPlant& p : trials::regression_plants()) ids.push_back(p.id);
    }
    std::string seed_line;
    if (ids.empty() || seed_given || count_given) {
        if (!seed_given) base = trials::fresh_seed_base();
        replay += " --seed " + std::to_string(base) + " --count " + std::to_string(count);
        if (family) replay += std::string(" --family ") + trials::family_name(*family);
        seed_line = "seed base " + std::to_string(base) + "; ";
        const auto drawn =
            trials::drawn_ids(static_cast<unsigned>(base), static_cast<unsigned>(count), family);
        ids.insert(ids.end(), drawn.begin(), drawn.end());
    }
    if (!comparators) replay += " --no-comparators";
    std::printf("%sreplay with: %s\n", seed_line.c_str(), replay.c_str());
    std::fflush(stdout);

    const auto began = std::chrono::steady_clock::now();
    std::vector<trials::TrialResult> results(ids.size());
    std::atomic<std::size_t> next{0}, done{0};
    threads = std::min<unsigned long>(threads, std::max<std::size_t>(1, ids.size()));
    std::vector<std::thread> workers;
    for (unsigned long w = 0; w < threads; ++w)
        workers.emplace_back([&] {
            for (std::size_t k; (k = next++) < ids.size();) {
                results[k] = trials::run_trial(*trials::plant_by_id(ids[k]), comparators);
                const auto& r = results[k];
                std::fprintf(stderr, "[%zu/%zu] %s: %s in %.1f s\n", ++done, ids.size(), ids[k].c_str(),
                             trials::answered(r) ? "answered" : ("refused, " + r.reason).c_str(),
                             r.trial_seconds);
            }
        });
    for (auto& w : workers) w.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

    for (const auto& r : results) std::printf("%s", trials::report(r).c_str());
    std::printf("\n");
    for (const trials::Family f : {trials::Family::first_order, trials::Family::chain})
        if (std::any_of(results.begin(), results.end(), [&](const auto& r) { return r.plant.family == f; }))
            std::printf("%s\n", trials::family_summary(f, results).c_str());
    std::printf(
        "%zu plants in %.0f s on %lu threads: %.2f s a plant on one\n", results.size(), seconds, threads,
        results.empty() ? 0.0 : seconds * static_cast<double>(threads) / static_cast<double>(results.size()));
    return 0;
}
