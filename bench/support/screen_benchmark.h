#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace bench_support {

// Widgets shown on the screen take the display's scaling from the application, which
// Qt fixes when the application object is made. A screen benchmark therefore runs
// once in this process at 100 % and once in a process of its own for every further
// scaling it names (bench/support/qt_bench_main.cpp), as "NAME/percent:P", where the
// screen has 96 * P / 100 DPI and Qt scales by P / 100 as it does for the program.
struct ScreenBenchmark {
    const char* name;
    void (*run)(benchmark::State&);
    std::vector<int> percents;
    std::function<void(benchmark::internal::Benchmark*)> configure;
};

// Every screen benchmark of the executable, in the order they were added.
std::vector<ScreenBenchmark>& screen_benchmarks();

// Adds one at static initialisation: `const bool added = add_screen_benchmark({...});`.
inline bool add_screen_benchmark(ScreenBenchmark b) {
    screen_benchmarks().push_back(std::move(b));
    return true;
}

// The display scalings, in percent, that paint benchmarks take as their argument:
// 125 and 150 % are what most Windows laptops ship with.
inline const std::vector<int> DISPLAY_PERCENTS = {100, 125, 150, 200};

// Repetitions enough for the spread to show, reported as the usual aggregates and as
// their least and greatest; "spread" is the greatest over the least (100 % when all
// repetitions agree).
inline benchmark::internal::Benchmark* repeated(benchmark::internal::Benchmark* b, int repetitions = 9) {
    return b->Repetitions(repetitions)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics(
            "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics(
            "max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
        ->ComputeStatistics(
            "spread",
            [](const std::vector<double>& v) {
                const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
                return *lo > 0 ? *hi / *lo : 0.0;
            },
            benchmark::StatisticUnit::kPercentage);
}

}  // namespace bench_support
