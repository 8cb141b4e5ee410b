// Winsock's headers first: windows.h alone may bring in the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>
// Needs the types of the three above.
#include <mstcpip.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "tuning/tcp_socket.h"

#include "base/system_message_win.h"
#include "base/wide_text_win.h"

namespace tuner::tcp {

struct Address {
    const ADDRINFOW& info;
};

namespace {

// The system's words for a Winsock error, in the user's language.
std::string winsock_error_text(int code) { return system_message(static_cast<DWORD>(code)); }

Io failed(int code) { return Io{Io::Kind::failed, 0, winsock_error_text(code)}; }

// Winsock must be started before the first call. Once for the process, and never
// stopped: another thread may still be using it when this one is done.
int winsock_start_error() {
    static const int error = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    return error;
}

bool is_loopback(const sockaddr* address) {
    if (address->sa_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr) >> 24) == 127;
    if (address->sa_family == AF_INET6) {
        const IN6_ADDR& a = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        return IN6_IS_ADDR_LOOPBACK(&a) || (IN6_IS_ADDR_V4MAPPED(&a) && a.u.Byte[12] == 127);
    }
    return false;
}

// Windows meets a refused SYN by sending it again, twice, at growing intervals:
// a connection to a loopback port where nobody listens takes about 2 s to fail. On
// loopback no SYN is lost, so the first refusal is final (as libuv does it). Failing
// to set it costs only that wait.
void refuse_at_once_on_loopback(SOCKET s, const sockaddr* address) {
    if (!is_loopback(address)) return;
    TCP_INITIAL_RTO_PARAMETERS once{};
    once.Rtt = TCP_INITIAL_RTO_NO_SYN_RETRANSMISSIONS;
    once.MaxSynRetransmissions = TCP_INITIAL_RTO_NO_SYN_RETRANSMISSIONS;
    DWORD returned = 0;
    WSAIoctl(s, SIO_TCP_INITIAL_RTO, &once, sizeof once, nullptr, 0, &returned, nullptr, nullptr);
}

SOCKET as_socket(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

struct FreeAddresses {
    void operator()(ADDRINFOW* found) const { FreeAddrInfoW(found); }
};

}  // namespace

std::optional<std::string> resolve(const std::string& host, const std::string& port,
                                   const std::function<bool(const Address&)>& use) {
    if (const int error = winsock_start_error()) return winsock_error_text(error);
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOW* found = nullptr;
    // The result is a Winsock error number. gai_strerror would describe it from one
    // buffer shared by every thread, so FormatMessage does instead.
    if (const int rc = GetAddrInfoW(utf16(host).c_str(), utf16(port).c_str(), &hints, &found); rc != 0)
        return winsock_error_text(rc);
    const std::unique_ptr<ADDRINFOW, FreeAddresses> owned(found);
    for (const ADDRINFOW* a = found; a; a = a->ai_next)
        if (use(Address{*a})) break;
    return std::nullopt;
}

Io Socket::connect(const Address& address) {
    close();
    const ADDRINFOW& a = address.info;
    const SOCKET s = WSASocketW(a.ai_family, a.ai_socktype, a.ai_protocol, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return failed(WSAGetLastError());
    handle_ = static_cast<std::intptr_t>(s);
    u_long non_blocking = 1;
    if (ioctlsocket(s, FIONBIO, &non_blocking) != 0) {
        const int error = WSAGetLastError();
        close();
        return failed(error);
    }
    refuse_at_once_on_loopback(s, a.ai_addr);
    if (::connect(s, a.ai_addr, static_cast<int>(a.ai_addrlen)) == 0) return Io{};
    const int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) return Io{Io::Kind::again, 0, {}};
    close();
    return failed(error);
}

std::optional<std::string> Socket::connect_error() {
    int error = 0;
    int length = sizeof error;
    getsockopt(as_socket(handle_), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
    if (error == 0) return std::nullopt;
    close();
    return winsock_error_text(error);
}

// select rather than WSAPoll: WSAPoll on Windows 10 before version 2004 never
// reports a connection attempt that failed.
Waited Socket::wait(Event event, std::chrono::milliseconds limit) {
    const SOCKET s = as_socket(handle_);
    fd_set readable, writable, failing;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failing);
    // A failed connection attempt shows in the exception set only, not as writable.
    if (event == Event::receive) FD_SET(s, &readable);
    if (event != Event::receive) FD_SET(s, &writable);
    if (event == Event::connect) FD_SET(s, &failing);
    timeval left{static_cast<long>(limit.count() / 1000), static_cast<long>(limit.count() % 1000 * 1000)};
    const int rc = select(0, &readable, &writable, &failing, &left);
    if (rc > 0) return Waited{};
    if (rc == 0) return Waited{Waited::Kind::timed_out, {}};
    return Waited{Waited::Kind::failed, winsock_error_text(WSAGetLastError())};
}

Io Socket::send(std::string_view bytes) {
    const int n = ::send(as_socket(handle_), bytes.data(),
                         static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX)), 0);
    if (n != SOCKET_ERROR) return Io{Io::Kind::done, static_cast<std::size_t>(n), {}};
    const int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) return Io{Io::Kind::again, 0, {}};
    return failed(error);
}

Io Socket::receive(char* buffer, std::size_t size) {
    const int n =
        ::recv(as_socket(handle_), buffer, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
    if (n != SOCKET_ERROR) return Io{Io::Kind::done, static_cast<std::size_t>(n), {}};
    const int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) return Io{Io::Kind::again, 0, {}};
    return failed(error);
}

void Socket::close() {
    if (handle_ != -1) closesocket(as_socket(handle_));
    handle_ = -1;
}

}  // namespace tuner::tcp
