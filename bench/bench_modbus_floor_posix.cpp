// The floor of a register read on Linux: the request written straight to the
// simulator's pseudo-terminal and the reply read back.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

#include "bench_modbus_floor.h"

namespace {

void BM_port_round_trip(benchmark::State& state) {
    const int fd = ::open(simulator().link().c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) throw std::runtime_error("cannot open the simulator's port");
    termios tio{};
    tcgetattr(fd, &tio);
    // Raw mode passes the binary bytes unchanged; the default line mode would hold a reply back
    // until a newline and could translate some of its bytes.
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    const std::string request = sv_request();
    for (auto _ : state) {
        if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
            state.SkipWithError("write failed");
        // One register's reply: slave, function, byte count, two data bytes and two CRC bytes make
        // 7.
        char reply[7];
        std::size_t got = 0;
        while (got < sizeof reply) {
            // The 3 s limit restarts for each piece, since a read may return only part of the
            // reply.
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
// Wall time counts the wait in poll, which CPU time would miss.
BENCHMARK(BM_port_round_trip)->UseRealTime();

}  // namespace
