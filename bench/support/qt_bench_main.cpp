#include <benchmark/benchmark.h>
#include <QApplication>
#include <QProcess>

#include <algorithm>
#include <cstring>
#include <optional>
#include <regex>
#include <set>
#include <string>

#include "app/high_dpi.h"
#include "screen_benchmark.h"

namespace bench_support {

std::vector<ScreenBenchmark>& screen_benchmarks() {
    static std::vector<ScreenBenchmark> all;
    return all;
}

}  // namespace bench_support

namespace {

constexpr const char* PERCENT_FLAG = "--screen_percent=";

// The scaling this process was started for by another one, taken out of the arguments.
std::optional<int> take_screen_percent(int& argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], PERCENT_FLAG, std::strlen(PERCENT_FLAG)) != 0) continue;
        const int percent = std::atoi(argv[i] + std::strlen(PERCENT_FLAG));
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        return percent;
    }
    return std::nullopt;
}

std::string screen_name(const bench_support::ScreenBenchmark& b, int percent) {
    return std::string(b.name) + "/percent:" + std::to_string(percent);
}

bool runs_at(const bench_support::ScreenBenchmark& b, int percent) {
    return std::find(b.percents.begin(), b.percents.end(), percent) != b.percents.end();
}

// Whether the benchmark filter picks any screen benchmark at `percent`, read the way
// the library reads a positive filter; a negative one ("-...") is left to the library.
bool filter_picks_any(int percent) {
    const std::string filter = benchmark::GetBenchmarkFilter();
    for (const auto& b : bench_support::screen_benchmarks()) {
        if (!runs_at(b, percent)) continue;
        if (filter.empty() || filter == "all" || filter[0] == '-' ||
            std::regex_search(screen_name(b, percent), std::regex(filter, std::regex::extended)))
            return true;
    }
    return false;
}

}  // namespace

// Widget benchmarks need a real application object; without a display they run on
// the offscreen platform. Screen benchmarks (screen_benchmark.h) at other scalings
// than 100 % run afterwards in a process of this program each, given the same
// arguments; their tables follow this one's.
int main(int argc, char** argv) {
    const QStringList arguments = [&] {
        QStringList list;
        for (int i = 1; i < argc; ++i) list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
    const std::optional<int> started_for = take_screen_percent(argc, argv);
    const int percent = started_for.value_or(100);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A screen of this many DPI, scaled by Qt as the program has it scaled.
    qputenv("QT_FONT_DPI", QByteArray::number(96 * percent / 100));
    tuner::enable_high_dpi_scaling();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    // A process started for another scaling runs only the screen benchmarks.
    if (started_for) benchmark::ClearRegisteredBenchmarks();
    for (const auto& b : bench_support::screen_benchmarks()) {
        if (!runs_at(b, percent)) continue;
        b.configure(benchmark::RegisterBenchmark(screen_name(b, percent).c_str(), b.run));
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (started_for) return 0;

    std::set<int> others;
    for (const auto& b : bench_support::screen_benchmarks())
        for (const int p : b.percents)
            if (p != 100 && filter_picks_any(p)) others.insert(p);
    int status = 0;
    for (const int p : others) {
        const int code = QProcess::execute(
            QCoreApplication::applicationFilePath(),
            QStringList{QString::fromLatin1(PERCENT_FLAG) + QString::number(p)} + arguments);
        if (code != 0) status = 1;
    }
    return status;
}
