// The tuning service as the executable it is, its two-hour window answered beside
// connections that hold places without a request (the rows of the table its users
// measured: none, 4, 8 and 16 stuck after their header, 8 sending a byte every 4 s,
// and 16 dribbling with 64 idle), and 32 operators posting the window at once (their
// median and 99th percentile as counters). The first row is the baseline of the run.
// Each loiterer and operator posts from a loopback address of its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "support/service_load.h"

namespace {

using service_load::client_address;
using service_load::Clients;
using std::chrono::milliseconds;

service_load::ServiceProcess& service() {
    static service_load::ServiceProcess running;
    return running;
}

const std::string& two_hour_document() {
    static const std::string text = service_load::document(service_load::oven_records(7200));
    return text;
}

void BM_WindowBeside(benchmark::State& state, Clients::Loiter kind, int count, int idle) {
    for (auto _ : state) {
        Clients clients(service().port());
        for (int i = 0; i < count; ++i) clients.loiter(client_address(60 + i), kind);
        for (int i = 0; i < idle; ++i) clients.loiter(client_address(80 + i / 8), Clients::Loiter::idle);
        for (int i = 0; i < 500 && clients.loiterers_connected() < std::size_t(count + idle); ++i)
            std::this_thread::sleep_for(milliseconds(10));
        const auto reply = clients.post(client_address(2), two_hour_document(), milliseconds(60000)).get();
        if (reply.status != 200) {
            state.SkipWithError(("no answer: " + reply.failure).c_str());
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(reply.took).count());
    }
}
// Each row timed by the answer's own round trip, five times.
void table_row(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(BM_WindowBeside, none, Clients::Loiter::idle, 0, 0)->Apply(table_row);
BENCHMARK_CAPTURE(BM_WindowBeside, stuck_4, Clients::Loiter::stuck, 4, 0)->Apply(table_row);
BENCHMARK_CAPTURE(BM_WindowBeside, stuck_8, Clients::Loiter::stuck, 8, 0)->Apply(table_row);
BENCHMARK_CAPTURE(BM_WindowBeside, stuck_16, Clients::Loiter::stuck, 16, 0)->Apply(table_row);
BENCHMARK_CAPTURE(BM_WindowBeside, dribbling_8, Clients::Loiter::dribbling, 8, 0)->Apply(table_row);
BENCHMARK_CAPTURE(BM_WindowBeside, dribbling_16_idle_64, Clients::Loiter::dribbling, 16, 64)
    ->Apply(table_row);

void BM_Burst32(benchmark::State& state) {
    Clients clients(service().port());
    double p50 = 0, p99 = 0;
    for (auto _ : state) {
        std::vector<std::future<service_load::Reply>> burst;
        for (int i = 0; i < 32; ++i)
            burst.push_back(clients.post(client_address(100 + i), two_hour_document(), milliseconds(120000)));
        std::vector<milliseconds> took;
        for (auto& f : burst) {
            const auto reply = f.get();
            if (reply.status != 200) state.SkipWithError(("no answer: " + reply.failure).c_str());
            took.push_back(reply.took);
        }
        const auto last = service_load::percentile(took, 1.0);
        state.SetIterationTime(std::chrono::duration<double>(last).count());
        p50 += service_load::percentile(took, 0.5).count();
        p99 += service_load::percentile(took, 0.99).count();
    }
    state.counters["p50_ms"] = p50 / static_cast<double>(state.iterations());
    state.counters["p99_ms"] = p99 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Burst32)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
