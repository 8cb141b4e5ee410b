/*
 * Keeps a POSIX descriptor in the handle; a failed socket() or accept() gives -1, which already
 * means no socket.
 */
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/loopback_socket.h"

namespace {

int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

LoopbackSocket LoopbackSocket::bound() {
    LoopbackSocket socket(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in addr{};
    // The port stays zero from the braces, so bind() lets the kernel pick a free one, which port()
    // reads back.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_of(socket.handle_), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    return socket;
}

LoopbackSocket::~LoopbackSocket() {
    if (handle_ != -1) ::close(fd_of(handle_));
}

int LoopbackSocket::port() const {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(fd_of(handle_), reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

void LoopbackSocket::listen() { ::listen(fd_of(handle_), 4); }

LoopbackSocket LoopbackSocket::accept() { return LoopbackSocket(::accept(fd_of(handle_), nullptr, nullptr)); }

// On Linux this makes a blocked accept() return with an error, while the descriptor stays open
// until the destructor, so its number cannot be reused under the waiting thread.
void LoopbackSocket::stop_accepting() { ::shutdown(fd_of(handle_), SHUT_RDWR); }

std::ptrdiff_t LoopbackSocket::receive(char* buffer, std::size_t size) {
    return ::recv(fd_of(handle_), buffer, size, 0);
}

std::ptrdiff_t LoopbackSocket::send(std::string_view bytes) {
    // A client that has gone must end the script, not the test program by SIGPIPE.
    return ::send(fd_of(handle_), bytes.data(), bytes.size(), MSG_NOSIGNAL);
}
