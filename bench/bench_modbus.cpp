// One register read against the simulated controller on a pseudo-terminal (through
// wine's COM port in the Windows build), its replies sent as instant bursts so that
// the line's character time does not hide the master's own cost. BM_port_round_trip
// (bench_modbus_floor_*.cpp) is the floor any master could reach here: the same
// request written straight to the port and the reply read back, without libmodbus,
// the lock, the session check, the stale-input flush or the settings snapshot.
// BM_read_sv is the real operation; compare the two medians of one run.
// BM_count_request is what counting a request for the line's figures adds to each
// of them (two clock readings and the record), to set against BM_read_sv.

#include <benchmark/benchmark.h>

#include <chrono>

#include "base/settings.h"
#include "bench_modbus_floor.h"
#include "instrument/device_info.h"
#include "instrument/line_stats.h"
#include "instrument/modbus_link.h"
#include "instrument/registers.h"

tuner_test::SimProcess& simulator() {
    static tuner_test::SimProcess sim({"--burst"});
    return sim;
}

std::string sv_request() {
    std::string request("\x01\x03\x00\x00\x00\x01", 6);
    return request + tuner::_modbus_crc(request);
}

namespace {

void BM_read_sv(benchmark::State& state) {
    tuner::drop_link();
    tuner::connection_settings.set(tuner::ConnectionSettings{simulator().link(), 9600, 1});
    for (auto _ : state) {
        const auto sv = tuner::read_sv();
        if (!sv) state.SkipWithError(sv.error->c_str());
        benchmark::DoNotOptimize(sv);
    }
}
BENCHMARK(BM_read_sv)->UseRealTime();

void BM_count_request(benchmark::State& state) {
    tuner::LineCounter counter;
    for (auto _ : state) {
        const auto sent = std::chrono::steady_clock::now();
        counter.record(tuner::LineOutcome::good, std::chrono::steady_clock::now() - sent);
    }
    benchmark::DoNotOptimize(counter.snapshot());
}
BENCHMARK(BM_count_request);

}  // namespace
