// tuning-trials [--count N] [--seed S] [--threads J] [--plant SEED]...: the tuning
// service tried on N random plants (seeds S, S+1, ...), each judged on its true
// process; prints every plant's figures and then their distribution, with the seeds of
// the worst cases. --plant replays the plants of the given seeds alone.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "trial.h"

namespace {

constexpr const char* USAGE = "usage: tuning-trials [--count N] [--seed S] [--threads J] [--plant SEED]...\n";

int usage_error(const std::string& why) {
    std::fprintf(stderr, "tuning-trials: %s\n%s", why.c_str(), USAGE);
    return 2;
}

// Takes the whole text or nothing: an empty argument and one such as "12x" are both refused. `out`
// is written even when the result is false.
bool read_number(const char* text, unsigned long& out) {
    char* end = nullptr;
    out = std::strtoul(text, &end, 10);
    return *text != '\0' && *end == '\0';
}

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

// Each value is paired with its plant's seed, so that the worst cases can be replayed with
// --plant. `bound_text` is only the printed form of `bound`, and the two must be changed together.
void print_distribution(const char* what, const std::vector<std::pair<double, unsigned>>& values,
                        double bound, const char* bound_text) {
    std::vector<double> v;
    for (const auto& [value, seed] : values) v.push_back(value);
    const auto within = std::count_if(v.begin(), v.end(), [&](double x) { return x <= bound; });
    std::printf(
        "%s: %zu plants; %s on %ld (%.1f %%); median %.3f, 10 %% %.3f, 90 %% %.3f, 95 %% %.3f, max %.3f\n",
        what, v.size(), bound_text, static_cast<long>(within),
        v.empty() ? 0.0 : 100.0 * static_cast<double>(within) / static_cast<double>(v.size()),
        quantile(v, 0.5), quantile(v, 0.1), quantile(v, 0.9), quantile(v, 0.95),
        v.empty() ? NAN : *std::max_element(v.begin(), v.end()));
    auto worst = values;
    // Pairs compare by value first and by seed on a tie, so the largest ratios come first.
    std::sort(worst.begin(), worst.end(), std::greater<>());
    std::printf("  worst:");
    for (std::size_t i = 0; i < std::min<std::size_t>(8, worst.size()); ++i)
        std::printf(" %.2f (seed %u)", worst[i].first, worst[i].second);
    std::printf("\n");
}

// Counts every matching plant but lists at most 20 seeds, in the order of the results. The opening
// bracket is printed with the first seed and the closing one only if there was a seed, so a count
// of zero stands alone.
void print_seeds(const char* what, const std::vector<trials::TrialResult>& results,
                 const std::function<bool(const trials::TrialResult&)>& test) {
    std::vector<unsigned> seeds;
    for (const auto& r : results)
        if (test(r)) seeds.push_back(r.plant.seed);
    std::printf("%s: %zu", what, seeds.size());
    for (std::size_t i = 0; i < std::min<std::size_t>(20, seeds.size()); ++i)
        std::printf("%s%u", i ? ", " : " (seeds ", seeds[i]);
    std::printf("%s\n", seeds.empty() ? "" : seeds.size() > 20 ? ", ...)" : ")");
}

}  // namespace

// Runs in three stages: the arguments become a list of seeds, worker threads fill one result per
// seed, and the summaries are printed from the finished results. Bad arguments end the program
// with status 2 before any trial starts.
int main(int argc, char** argv) {
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of one thread.
    unsigned long count = 500, first = 1, threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<unsigned> seeds;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", USAGE);
            return 0;
        }
        unsigned long value = 0;
        // Every option other than help takes a number, so the value is read before the option's
        // name is looked at.
        if (i + 1 == argc || !read_number(argv[i + 1], value)) return usage_error("bad argument " + arg);
        ++i;
        if (arg == "--count")
            count = value;
        else if (arg == "--seed")
            first = value;
        else if (arg == "--threads")
            threads = std::max(1ul, value);
        else if (arg == "--plant")
            seeds.push_back(static_cast<unsigned>(value));
        else
            return usage_error("bad argument " + arg);
    }
    // Seeds given with --plant replace the range altogether, and --count and --seed then have no
    // effect. Otherwise --seed 5 --count 3 gives 5, 6 and 7.
    if (seeds.empty())
        for (unsigned long k = 0; k < count; ++k) seeds.push_back(static_cast<unsigned>(first + k));

    // Sized before the threads start, so that each worker writes to its own element without a
    // lock; the vector must not grow while they run.
    std::vector<trials::TrialResult> results(seeds.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned long w = 0; w < threads; ++w)
        workers.emplace_back([&] {
            // The atomic increment hands each index to one worker only. A worker stops when the
            // index it draws is past the end, so slow plants do not hold up the others.
            for (std::size_t k; (k = next++) < seeds.size();) {
                results[k] = trials::run_trial(trials::random_plant(seeds[k]));
                // Progress goes to stderr in order of completion; the same reports go to stdout
                // later in seed order, which keeps that output independent of thread timing.
                std::fprintf(stderr, "%s", trials::report(results[k]).c_str());
            }
        });
    // The results are read only after every worker has been joined.
    for (auto& w : workers) w.join();

    for (const auto& r : results) std::printf("%s", trials::report(r).c_str());
    std::printf("\n%zu plants from seed %u\n", results.size(), seeds.front());
    print_seeds("refused", results, [](const auto& r) { return !r.refusal.empty(); });
    for (const auto& r : results)
        if (!r.refusal.empty())
            std::printf("  seed %u (%s): %s\n", r.plant.seed, trials::kind_name(r.plant.window),
                        r.refusal.c_str());
    print_seeds("unstable", results, trials::unstable);
    print_seeds("overshoot above 5 %", results, trials::overshoots);
    print_seeds("worse than the start", results, trials::worse_than_start);
    // Refused plants count here too, since the relay comparison is made whether or not the service
    // answered.
    print_seeds("no accepted relay rule", results, [](const auto& r) { return !r.relay; });
    std::vector<std::pair<double, unsigned>> to_relay, to_best;
    std::vector<double> ms;
    for (const auto& r : results) {
        // Plants without a ratio are left out, so the two distributions may cover fewer plants
        // than were run, and not the same ones.
        if (const auto x = trials::relay_ratio(r)) to_relay.emplace_back(*x, r.plant.seed);
        if (const auto x = trials::best_ratio(r)) to_best.emplace_back(*x, r.plant.seed);
        ms.push_back(r.answer_ms);
    }
    print_distribution("answer / relay auto-tune", to_relay, 1.0, "<= 1");
    print_distribution("answer / robust best PI", to_best, 1.25, "<= 1.25");
    // A quantile of 1.0 lands on the last sorted element, the maximum. The times are wall-clock
    // times taken while other workers run, and they include refused requests.
    std::printf("answer time: median %.0f ms, 90 %% %.0f ms, max %.0f ms\n", quantile(ms, 0.5),
                quantile(ms, 0.9), quantile(ms, 1.0));
    return 0;
}
