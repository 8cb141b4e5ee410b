// One register read against the simulated controller on a pseudo-terminal, its
// replies sent as instant bursts so that the line's character time does not hide
// the master's own cost. BM_pty_round_trip is the floor any master could reach
// here: the same request written straight to the terminal and the reply read back,
// without libmodbus, the lock, the session check, the stale-input flush or the
// settings snapshot. BM_read_sv is the real operation; compare the two medians of
// one run. BM_count_request is what counting a request for the line's figures adds
// to each of them (two clock readings and the record), to set against BM_read_sv.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "base/settings.h"
#include "instrument/device_info.h"
#include "instrument/line_stats.h"
#include "instrument/modbus_link.h"
#include "instrument/registers.h"
#include "support/sim_process.h"

namespace {

tuner_test::SimProcess& simulator() {
    static tuner_test::SimProcess sim({"--burst"});
    return sim;
}

void BM_pty_round_trip(benchmark::State& state) {
    const int fd = ::open(simulator().link().c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) throw std::runtime_error("cannot open the simulator's port");
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    std::string request("\x01\x03\x00\x00\x00\x01", 6);
    request += tuner::_modbus_crc(request);
    for (auto _ : state) {
        if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
            state.SkipWithError("write failed");
        char reply[7];
        std::size_t got = 0;
        while (got < sizeof reply) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 3000) <= 0) break;
            const ssize_t n = ::read(fd, reply + got, sizeof reply - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (got != sizeof reply) state.SkipWithError("no reply");
    }
    ::close(fd);
}
BENCHMARK(BM_pty_round_trip)->UseRealTime();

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
