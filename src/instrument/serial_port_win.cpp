#include "instrument/serial_port.h"

#include <modbus/modbus.h>
// libmodbus keeps the port's Win32 handle in its private RTU context; these are the
// private headers (and configuration) of exactly the libmodbus build we link.
#include <modbus-private.h>
#include <modbus-rtu-private.h>

#include <algorithm>
#include <thread>

#include "base/system_message_win.h"
#include "instrument/port_names.h"

namespace tuner {
namespace {

using Clock = std::chrono::steady_clock;

// How often the waits look at the driver's input queue: the handle libmodbus opens
// is not overlapped, so there is no event to wait on; one millisecond is about a
// character at 9600 baud.
constexpr std::chrono::milliseconds POLL_STEP{1};

HANDLE handle_of(modbus_t* ctx) {
    if (!ctx || !ctx->backend_data) return INVALID_HANDLE_VALUE;
    return static_cast<modbus_rtu_t*>(ctx->backend_data)->w_ser.fd;
}

// The bytes waiting in the driver, or none when the port has failed (a USB adapter
// pulled out makes every call on its handle fail).
std::optional<std::size_t> queued(HANDLE h) {
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(h, &errors, &status)) return std::nullopt;
    return status.cbInQue;
}

}  // namespace

std::string port_device_path(std::string_view typed) { return windows_device_path(typed); }

bool port_prepare(modbus_t* ctx) {
    const HANDLE h = handle_of(ctx);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (h == INVALID_HANDLE_VALUE || !GetCommState(h, &dcb)) return false;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(h, &dcb)) return false;
    // Reads return at once with what is there (libmodbus sets its own before each of
    // its reads); a write gives up after a second, as libmodbus' own setting has it.
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 1000};
    DWORD errors = 0;
    return SetCommTimeouts(h, &timeouts) && ClearCommError(h, &errors, nullptr);
}

OpenFailure::Kind open_failure_kind(unsigned long code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_UNIT:
        case ERROR_DEV_NOT_EXIST:
            return OpenFailure::Kind::absent;
        // A COM port opens for one handle at a time: another program has it.
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            return OpenFailure::Kind::busy;
        default:
            return OpenFailure::Kind::other;
    }
}

OpenFailure port_open_failure(const std::string& port) {
    const DWORD code = GetLastError();
    return OpenFailure{port, open_failure_kind(code), system_message(code)};
}

bool port_discard_input(modbus_t* ctx) {
    const HANDLE h = handle_of(ctx);
    if (h == INVALID_HANDLE_VALUE) return false;
    // libmodbus reads ahead into a buffer of its own: empty it with the driver's.
    static_cast<modbus_rtu_t*>(ctx->backend_data)->w_ser.n_bytes = 0;
    return PurgeComm(h, PURGE_RXCLEAR) != 0;
}

bool port_write(modbus_t* ctx, std::string_view bytes) {
    const HANDLE h = handle_of(ctx);
    if (h == INVALID_HANDLE_VALUE) return false;
    while (!bytes.empty()) {
        DWORD written = 0;
        // Writes give up after 1 s (port_prepare, and libmodbus before each read): a
        // write that made no progress by then is held back for good.
        if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

std::optional<bool> port_wait_input(modbus_t* ctx, std::chrono::milliseconds limit) {
    const HANDLE h = handle_of(ctx);
    const auto give_up = Clock::now() + limit;
    for (;;) {
        const auto waiting = queued(h);
        if (!waiting) return std::nullopt;
        if (*waiting > 0) return true;
        const auto now = Clock::now();
        if (now >= give_up) return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(POLL_STEP, give_up - now));
    }
}

std::optional<std::size_t> port_bytes_waiting(modbus_t* ctx) { return queued(handle_of(ctx)); }

std::optional<std::string> port_read(modbus_t* ctx, std::size_t count) {
    const HANDLE h = handle_of(ctx);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    // Return at once with what is there: libmodbus sets its own time-outs before
    // each of its reads, so changing them here takes nothing from it; writes keep
    // the time-out port_prepare gave them.
    COMMTIMEOUTS at_once{MAXDWORD, 0, 0, 0, 1000};
    if (!SetCommTimeouts(h, &at_once)) return std::nullopt;
    std::string bytes(count, '\0');
    DWORD got = 0;
    if (count > 0 && !ReadFile(h, bytes.data(), static_cast<DWORD>(count), &got, nullptr))
        return std::nullopt;
    bytes.resize(got);
    return bytes;
}

bool port_hung_up(modbus_t* ctx) { return !queued(handle_of(ctx)); }

}  // namespace tuner
