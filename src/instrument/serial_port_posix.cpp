/*
 * Reaches the serial port on POSIX systems through the descriptor libmodbus holds, fetched anew on
 * each call, so nothing is kept here between calls. The descriptor is non-blocking: a read or
 * write that cannot go on comes back with EAGAIN, and the waiting is done in poll. Calls
 * interrupted by a signal are repeated where data or a wait would otherwise be lost.
 */
#include "instrument/serial_port.h"

#include <modbus/modbus.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/errno_text.h"

namespace tuner {

std::string port_device_path(std::string_view typed) { return std::string(typed); }

bool port_prepare(modbus_t*) { return true; }

OpenFailure::Kind open_failure_kind(unsigned long code) {
    switch (code) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
            return OpenFailure::Kind::absent;
        case EBUSY:  // another holder asked for exclusive use (TIOCEXCL)
            return OpenFailure::Kind::busy;
        case EACCES:
        case EPERM:
            return OpenFailure::Kind::denied;
        default:
            return OpenFailure::Kind::other;
    }
}

OpenFailure port_open_failure(const std::string& port) {
    // Taken first, because the string copy and the text lookup below may change errno.
    const int err = errno;
    return OpenFailure{port, open_failure_kind(static_cast<unsigned long>(err)), errno_text(err)};
}

bool port_discard_input(modbus_t* ctx) {
    const int fd = modbus_get_socket(ctx);
    return fd >= 0 && tcflush(fd, TCIFLUSH) == 0;
}

bool port_write(modbus_t* ctx, std::string_view bytes) {
    const int fd = modbus_get_socket(ctx);
    if (fd < 0) return false;
    // One write may take only part of the bytes: with 10 to send and 4 accepted, the view shrinks
    // to the last 6 and the loop goes on.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EAGAIN) {
            // libmodbus opens the port non-blocking; wait for room in the output queue.
            pollfd p{fd, POLLOUT, 0};
            // The second starts anew with each wait, so a slow but moving line may take longer in
            // all. When this gives up, part of the bytes may already be out.
            if (::poll(&p, 1, 1000) <= 0) return false;
        } else if (!(n < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}

std::optional<bool> port_wait_input(modbus_t* ctx, std::chrono::milliseconds limit) {
    const int fd = modbus_get_socket(ctx);
    if (fd < 0) return std::nullopt;
    const auto give_up = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Recomputed on each pass, so that signals do not stretch the limit. Rounded up, because a
        // rest of 0.4 ms cut to 0 would report no input before the limit is reached.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return std::nullopt;
        if (ready == 0) return false;
        // A line that hung up or failed reports it for ever: no input will come.
        if (!(p.revents & POLLIN)) return std::nullopt;
        return true;
    }
}

std::optional<std::size_t> port_bytes_waiting(modbus_t* ctx) {
    const int fd = modbus_get_socket(ctx);
    int waiting = 0;
    if (fd < 0 || ::ioctl(fd, FIONREAD, &waiting) != 0 || waiting < 0) return std::nullopt;
    return static_cast<std::size_t>(waiting);
}

std::optional<std::string> port_read(modbus_t* ctx, std::size_t count) {
    const int fd = modbus_get_socket(ctx);
    if (fd < 0) return std::nullopt;
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd, bytes.data() + got, count - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // Nothing more is waiting: what was read so far is returned, possibly an empty string.
            break;
        } else {
            return std::nullopt;  // error, or the line hung up
        }
    }
    bytes.resize(got);
    return bytes;
}

bool port_hung_up(modbus_t* ctx) {
    const int fd = modbus_get_socket(ctx);
    if (fd < 0) return false;
    pollfd p{fd, 0, 0};  // hang-up and error are reported whatever is asked for
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

}  // namespace tuner
