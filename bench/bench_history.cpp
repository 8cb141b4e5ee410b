// The history file at its full size: 24 hours at one record a second. Each figure
// comes with a baseline measured in the same run:
// - bytes written per simulated hour of one append a second, against what
//   rewriting the whole file on every append writes (the trim without its slack);
// - an append with its trim decision, no rewrite due, against a plain append;
// - an append whose trim rewrites the file, against copying the file to a new one,
//   flushing it and renaming it;
// - reading all records against parsing each line with nlohmann's DOM parser and
//   against simdjson's parse of the same file, and the same file with one damaged
//   line of 40 MB.
// Run with --benchmark_repetitions=9 --benchmark_report_aggregates_only=true and
// compare the medians.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include <simdjson.h>

#include "base/json_text.h"
#include "history/file_io.h"
#include "history/history_file.h"
#include "history/history_record.h"
#include "history/history_text.h"
#include "history/text_lines.h"
#include "instrument/identity.h"
#include "support/proc_io.h"
#include "support/temp_dir.h"

namespace {

using tuner::LocalDateTime;
using tuner::SaveOutcome;

constexpr long kRecords = 24 * 3600;
const LocalDateTime kStart{2024, 5, 1, 0, 0, 0};

LocalDateTime time_of(long n) { return kStart.plus_seconds(n); }

tuner::Map record(long n) {
    return tuner::build_content(30.0 + n % 7 * 0.1, 25.0 + n % 50 * 0.1, n % 101,
                                tuner::PidSet{120, 30, 60, 2}, time_of(n));
}

// Records 0 .. kRecords - 1: a full day, made once.
const std::string& day_text() {
    static const std::string text = [] {
        tuner::SERIAL_NO.set(std::string("A1B2C3"));
        std::string t;
        for (long n = 0; n < kRecords; ++n) t += tuner::write_json(record(n)) + std::string(tuner::LINE_END);
        return t;
    }();
    return text;
}

// A folder of its own with a full day in para.txt (optionally followed by `extra`),
// removed with the object. On the disk of the temporary folder, so that flushes
// cost what they cost there.
struct DayFolder {
    TempDir temp;
    std::filesystem::path dir = temp.path();

    explicit DayFolder(const std::string& extra = "") {
        if (!tuner::replace_file(file(), {day_text(), extra})) std::abort();
    }
    std::filesystem::path file() const { return dir / "para.txt"; }
};

void report_per_hour(benchmark::State& state, long long bytes, long appends) {
    const double per_hour = static_cast<double>(bytes) * 3600.0 / static_cast<double>(appends);
    state.counters["MB_per_hour"] = per_hour / 1e6;
    state.counters["GB_per_day"] = per_hour * 24 / 1e9;
}

// One simulated hour per iteration: an append a second, the clock one second on
// each time, starting from a full day whose oldest record is just due. The trim
// drops the records that age out in a rewrite every TRIM_SLACK_SECONDS, six an hour.
void BM_BytesWrittenPerHour(benchmark::State& state) {
    DayFolder f;
    long next = kRecords + tuner::TRIM_SLACK_SECONDS;
    tuner::HistoryFile history(f.dir, [&next] { return time_of(next); });
    long appends = 0;
    const long long before = proc_io_counter("wchar");
    for (auto _ : state) {
        for (int s = 0; s < 3600; ++s, ++next, ++appends)
            if (history.save(record(next)) != SaveOutcome::saved) state.SkipWithError("save failed");
    }
    if (before < 0) return state.SkipWithError("no /proc/self/io");
    report_per_hour(state, proc_io_counter("wchar") - before, appends);
}

// The baseline: what the trim wrote when every append that ages a record out
// rewrote the file (append, read, replace without the oldest line). Measured over
// a simulated minute per iteration and scaled to the hour.
void BM_BytesWrittenPerHourRewritingEveryAppend(benchmark::State& state) {
    DayFolder f;
    long next = kRecords, appends = 0;
    const long long before = proc_io_counter("wchar");
    for (auto _ : state) {
        for (int s = 0; s < 60; ++s, ++next, ++appends) {
            const auto line = tuner::write_json(record(next));
            const auto text =
                tuner::append_line(f.file(), line) ? tuner::read_whole_file(f.file()) : std::nullopt;
            if (!text) return state.SkipWithError("append failed");
            const std::string_view kept = std::string_view(*text).substr(text->find('\n') + 1);
            if (!tuner::replace_file(f.file(), {kept})) return state.SkipWithError("rewrite failed");
        }
    }
    if (before < 0) return state.SkipWithError("no /proc/self/io");
    report_per_hour(state, proc_io_counter("wchar") - before, appends);
}

// An append whose trim has nothing due: the clock stays where the oldest record is
// exactly a day old. The first save, which reads the file once to learn it, is
// not timed.
void BM_SaveNoRewriteDue(benchmark::State& state) {
    DayFolder f;
    tuner::HistoryFile history(f.dir, [] { return time_of(kRecords); });
    const tuner::Map r = record(kRecords);
    if (history.save(r) != SaveOutcome::saved) return state.SkipWithError("save failed");
    for (auto _ : state)
        if (history.save(r) != SaveOutcome::saved) state.SkipWithError("save failed");
}

// The baseline: the same record's line appended with nothing else.
void BM_PlainAppendBaseline(benchmark::State& state) {
    DayFolder f;
    const std::string line = tuner::write_json(record(kRecords));
    for (auto _ : state)
        if (!tuner::append_line(f.file(), line)) state.SkipWithError("append failed");
}

// An append whose trim rewrites the file: a blank line, appended untimed before
// each save, makes the rewrite due.
void BM_SaveWithRewriteDue(benchmark::State& state) {
    DayFolder f;
    tuner::HistoryFile history(f.dir, [] { return time_of(kRecords); });
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(f.file(), std::ios::app) << "\n";
        state.ResumeTiming();
        if (history.save(record(kRecords)) != SaveOutcome::saved) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(day_text().size()));
}

void BM_CopyFlushRenameBaseline(benchmark::State& state) {
    DayFolder f;
    const auto copy = f.dir / "copy.txt";
    for (auto _ : state) {
        const auto bytes = tuner::read_whole_file(f.file());
        if (!bytes || !tuner::replace_file(copy, {*bytes})) state.SkipWithError("copy failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(day_text().size()));
}

void read_all(benchmark::State& state, const std::string& extra) {
    DayFolder f(extra);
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
                            static_cast<std::int64_t>(std::filesystem::file_size(f.file())));
}

void BM_ReadLocalHistory(benchmark::State& state) { read_all(state, ""); }

// A damaged or hostile line of 40 MB after the day: skipped by its length.
void BM_ReadWithA40MbLine(benchmark::State& state) {
    read_all(state, R"({"time": "2024-05-01 00:00:00", "pad": ")" + std::string(40 << 20, 'x') + "\"}\n");
}

void BM_ReadWithDomParserBaseline(benchmark::State& state) {
    DayFolder f;
    for (auto _ : state) {
        const auto text = tuner::read_whole_file(f.file());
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
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(day_text().size()));
}

// simdjson's own parse of the same file, as a yardstick for the reader: the file
// loaded into a padded buffer, every line a document built into simdjson's DOM,
// and each checked to be an object.
void BM_ReadWithSimdjsonBaseline(benchmark::State& state) {
    DayFolder f;
    simdjson::dom::parser parser;
    std::size_t objects = 0;
    for (auto _ : state) {
        simdjson::padded_string text;
        if (simdjson::padded_string::load(f.file().string()).get(text)) state.SkipWithError("load");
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
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(day_text().size()));
}

// The trim's full pass alone, in memory: what a due rewrite costs beyond the copy.
void BM_TrimFullPassInMemory(benchmark::State& state) {
    const std::string& text = day_text();
    const LocalDateTime cutoff = time_of(kRecords).plus_seconds(-24 * 3600);
    for (auto _ : state) benchmark::DoNotOptimize(tuner::trim_history_text(text, cutoff));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

}  // namespace

BENCHMARK(BM_BytesWrittenPerHour)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BytesWrittenPerHourRewritingEveryAppend)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SaveNoRewriteDue)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_PlainAppendBaseline)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_TrimFullPassInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveWithRewriteDue)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CopyFlushRenameBaseline)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadLocalHistory)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadWithA40MbLine)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadWithDomParserBaseline)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadWithSimdjsonBaseline)->Unit(benchmark::kMillisecond)->MinTime(2.0);
