#include <winsock2.h>

#include <algorithm>
#include <climits>

#include "support/loopback_socket.h"

namespace {

SOCKET socket_of(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

std::intptr_t new_socket() {
    // Once for the process, before the first socket; never stopped, as other
    // threads may still use it.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started ? static_cast<std::intptr_t>(::socket(AF_INET, SOCK_STREAM, 0)) : -1;
}

sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<u_short>(port));
    return addr;
}

int capped(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, INT_MAX)); }

}  // namespace

LoopbackSocket LoopbackSocket::bound() {
    LoopbackSocket socket(new_socket());
    const sockaddr_in addr = loopback(0);
    ::bind(socket_of(socket.handle_), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    return socket;
}

LoopbackSocket::~LoopbackSocket() {
    if (handle_ != -1) closesocket(socket_of(handle_));
}

int LoopbackSocket::port() const {
    sockaddr_in addr{};
    int len = sizeof addr;
    ::getsockname(socket_of(handle_), reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

void LoopbackSocket::listen() { ::listen(socket_of(handle_), 4); }

LoopbackSocket LoopbackSocket::accept() {
    return LoopbackSocket(static_cast<std::intptr_t>(::accept(socket_of(handle_), nullptr, nullptr)));
}

// Winsock's shutdown() leaves a waiting accept() waiting, and closing the listener
// under it would race with the handle's reuse; a connection of its own wakes it.
void LoopbackSocket::stop_accepting() {
    const SOCKET waker = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in addr = loopback(port());
    ::connect(waker, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    closesocket(waker);
}

std::ptrdiff_t LoopbackSocket::receive(char* buffer, std::size_t size) {
    return ::recv(socket_of(handle_), buffer, capped(size), 0);
}

std::ptrdiff_t LoopbackSocket::send(std::string_view bytes) {
    return ::send(socket_of(handle_), bytes.data(), capped(bytes.size()), 0);
}
