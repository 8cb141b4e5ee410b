// The history file at its full size: 24 hours at one record a second. Each figure
// comes with a baseline measured in the same run:
// - an append with its trim (which rewrites the file, as one record ages out each
//   second) against copying the file to a new one, flushing it and renaming it;
// - reading all records against parsing each line with nlohmann's DOM parser, and
//   against simdjson's parse of the whole file.
// Run with --benchmark_repetitions=9 --benchmark_report_aggregates_only=true and
// compare the medians.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>

#include <simdjson.h>

#include "base/json_text.h"
#include "history/file_io.h"
#include "history/history_file.h"
#include "history/history_record.h"
#include "history/history_text.h"
#include "history/text_lines.h"
#include "instrument/identity.h"

namespace {

using tuner::LocalDateTime;

constexpr long kRecords = 24 * 3600;
const LocalDateTime kStart{2024, 5, 1, 0, 0, 0};

LocalDateTime time_of(long n) { return kStart.plus_seconds(n); }

tuner::Map record(long n) {
    return tuner::build_content(30.0 + n % 7 * 0.1, 25.0 + n % 50 * 0.1, n % 101,
                                tuner::PidSet{120, 30, 60, 2}, time_of(n));
}

// A folder with a full day of records in para.txt, made once for all benchmarks.
struct DayFile {
    std::filesystem::path dir;
    long next = kRecords;

    DayFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pt-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        tuner::SERIAL_NO.set(std::string("A1B2C3"));
        std::string text;
        for (long n = 0; n < kRecords; ++n)
            text += tuner::write_json(record(n)) + std::string(tuner::LINE_END);
        if (!tuner::replace_file(dir / "para.txt", {text})) std::abort();
    }
    ~DayFile() { std::filesystem::remove_all(dir); }
};

DayFile& day_file() {
    static DayFile f;
    return f;
}

void BM_SaveLocalWithTrim(benchmark::State& state) {
    DayFile& f = day_file();
    tuner::HistoryFile history(f.dir, [&f] { return time_of(f.next); });
    for (auto _ : state) {
        if (!history.save(record(f.next))) state.SkipWithError("save failed");
        ++f.next;
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(history.file())));
}

void BM_CopyFlushRenameBaseline(benchmark::State& state) {
    DayFile& f = day_file();
    const auto copy = f.dir / "copy.txt";
    for (auto _ : state) {
        const auto bytes = tuner::read_whole_file(f.dir / "para.txt");
        if (!bytes || !tuner::replace_file(copy, {*bytes})) state.SkipWithError("copy failed");
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(f.dir / "para.txt")));
}

void BM_ReadLocalHistory(benchmark::State& state) {
    DayFile& f = day_file();
    tuner::HistoryFile history(f.dir);
    std::size_t records = 0;
    for (auto _ : state) {
        auto all = history.read();
        records = all.size();
        benchmark::DoNotOptimize(records);
        // Freeing the records is the caller's business, later (when the dialog closes).
        state.PauseTiming();
        all = {};
        state.ResumeTiming();
    }
    if (records < static_cast<std::size_t>(kRecords)) state.SkipWithError("records missing");
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(history.file())));
}

void BM_ReadWithDomParserBaseline(benchmark::State& state) {
    DayFile& f = day_file();
    for (auto _ : state) {
        const auto text = tuner::read_whole_file(f.dir / "para.txt");
        std::vector<tuner::Map> all;
        all.reserve(text->size() / 128);
        tuner::LineCursor cursor(*text);
        tuner::TextLine line;
        while (cursor.next(line)) {
            auto v = tuner::Map::parse(line.text, nullptr, false);
            if (v.is_object()) all.push_back(std::move(v));
        }
        benchmark::DoNotOptimize(all.data());
        state.PauseTiming();
        all = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(f.dir / "para.txt")));
}

// simdjson's own parse of the same file, as a yardstick for the reader: the file
// loaded into a padded buffer, every line a document built into simdjson's DOM,
// and each checked to be an object.
void BM_ReadWithSimdjsonBaseline(benchmark::State& state) {
    DayFile& f = day_file();
    simdjson::dom::parser parser;
    std::size_t objects = 0;
    for (auto _ : state) {
        simdjson::padded_string text;
        if (simdjson::padded_string::load((f.dir / "para.txt").string()).get(text))
            state.SkipWithError("load");
        simdjson::dom::document_stream documents;
        if (parser.parse_many(text).get(documents)) state.SkipWithError("parse");
        objects = 0;
        for (auto document : documents) {
            simdjson::dom::object object;
            if (!document.get(object)) ++objects;
        }
        benchmark::DoNotOptimize(objects);
    }
    if (objects < static_cast<std::size_t>(kRecords)) state.SkipWithError("records missing");
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(f.dir / "para.txt")));
}

// The trim's decision alone, in memory: what the save costs beyond the copy.
void BM_TrimDecisionInMemory(benchmark::State& state) {
    DayFile& f = day_file();
    const auto text = tuner::read_whole_file(f.dir / "para.txt");
    const LocalDateTime cutoff = time_of(f.next).plus_seconds(-24 * 3600);
    for (auto _ : state) benchmark::DoNotOptimize(tuner::trim_history_text(*text, cutoff));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text->size()));
}

}  // namespace

BENCHMARK(BM_TrimDecisionInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveLocalWithTrim)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CopyFlushRenameBaseline)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadLocalHistory)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadWithDomParserBaseline)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadWithSimdjsonBaseline)->Unit(benchmark::kMillisecond)->MinTime(2.0);
