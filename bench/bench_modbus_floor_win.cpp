// The floor of a register read on Windows: the request written straight to the
// simulator's COM port through its Win32 handle and the reply read back.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <stdexcept>

#include "bench_modbus_floor.h"
#include "instrument/port_names.h"

namespace {

void BM_port_round_trip(benchmark::State& state) {
    const std::string path = tuner::windows_device_path(simulator().link());
    const std::wstring wide(path.begin(), path.end());  // a device path is ASCII
    const HANDLE h =
        CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open the simulator's port");
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    GetCommState(h, &dcb);
    dcb.BaudRate = CBR_9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    SetCommState(h, &dcb);
    // Each read waits up to 3 s for the bytes still missing.
    COMMTIMEOUTS timeouts{0, 0, 3000, 0, 1000};
    SetCommTimeouts(h, &timeouts);
    const std::string request = sv_request();
    for (auto _ : state) {
        DWORD n = 0;
        if (!WriteFile(h, request.data(), static_cast<DWORD>(request.size()), &n, nullptr) ||
            n != request.size())
            state.SkipWithError("write failed");
        char reply[7];
        DWORD got = 0;
        while (got < sizeof reply) {
            if (!ReadFile(h, reply + got, sizeof reply - got, &n, nullptr) || n == 0) break;
            got += n;
        }
        if (got != sizeof reply) state.SkipWithError("no reply");
    }
    CloseHandle(h);
}
BENCHMARK(BM_port_round_trip)->UseRealTime();

}  // namespace
