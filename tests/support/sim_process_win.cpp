#include "support/sim_process.h"

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "base/wide_text_win.h"

namespace tuner_test {
namespace {

using Clock = std::chrono::steady_clock;

// The lowest COM number handed out: from COM10 on, Windows opens a port only by
// its device-namespace path, which the program must then be using.
constexpr int kFirstPort = 10;
constexpr int kLastPort = 250;

// The Windows view of a Unix path: wine's drive Z: is the Unix root.
std::wstring unix_to_windows(const std::string& unix_path) {
    std::wstring out = L"Z:" + tuner::utf16(unix_path);
    for (auto& c : out)
        if (c == L'/') c = L'\\';
    return out;
}

// The folder where wine finds its COM ports (comN -> the Unix device), as a Unix path.
std::string dosdevices() {
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix)
        return std::string(prefix) + "/dosdevices";
    if (const char* home = std::getenv("HOME")) return std::string(home) + "/.wine/dosdevices";
    throw std::runtime_error("no wine prefix: WINEPREFIX and HOME are both unset");
}

void start_winsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) throw std::runtime_error("cannot start Winsock");
}

// Waits up to `limit` for `s` to become readable (or, listening, to have a connection).
bool readable(SOCKET s, std::chrono::milliseconds limit) {
    fd_set read;
    FD_ZERO(&read);
    FD_SET(s, &read);
    timeval wait{static_cast<long>(limit.count() / 1000), static_cast<long>(limit.count() % 1000 * 1000)};
    return select(0, &read, nullptr, nullptr, &wait) > 0;
}

}  // namespace

struct SimProcess::Channel {
    SOCKET control = INVALID_SOCKET;
    std::wstring claim;  // the folder that reserves our COM number among parallel tests
    std::string buffer;
    bool stopped = false;

    ~Channel() {
        if (control != INVALID_SOCKET) closesocket(control);
    }

    // One line from the simulator, without its newline; empty when none came within `limit`.
    std::string read_line(std::chrono::milliseconds limit) {
        const auto give_up = Clock::now() + limit;
        for (;;) {
            if (const auto end = buffer.find('\n'); end != std::string::npos) {
                std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - Clock::now());
            if (left.count() <= 0 || !readable(control, left)) return {};
            char chunk[256];
            const int n = recv(control, chunk, sizeof chunk, 0);
            if (n <= 0) return {};
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }
};

SimProcess::SimProcess(std::vector<std::string> options) : channel_(new Channel) {
    start_winsock();
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (listener != INVALID_SOCKET) closesocket(listener);
        throw std::runtime_error("cannot listen for the simulator's control channel");
    }

    // Parallel tests share the wine prefix: a folder made with CreateDirectory is
    // ours alone, and the COM number it names with it.
    const std::string devices = dosdevices();
    int port = 0;
    const int start = kFirstPort + static_cast<int>(GetCurrentProcessId() % (kLastPort - kFirstPort));
    for (int i = 0; i <= kLastPort - kFirstPort && port == 0; ++i) {
        const int n = kFirstPort + (start - kFirstPort + i) % (kLastPort - kFirstPort + 1);
        const std::wstring claim = unix_to_windows(devices + "/pt-sim-com" + std::to_string(n) + ".claim");
        if (!CreateDirectoryW(claim.c_str(), nullptr)) continue;
        port = n;
        channel_->claim = claim;
    }
    if (port == 0) {
        closesocket(listener);
        throw std::runtime_error("no free COM number in the wine prefix");
    }
    link_ = "COM" + std::to_string(port);

    std::string command_line = binary() + " --link " + devices + "/com" + std::to_string(port) +
                               " --control 127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    for (const auto& option : options) command_line += " " + option;
    std::wstring line = tuner::utf16(command_line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    const bool launched = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                         &startup, &started) != 0;
    if (launched) {
        // Wine's handles of a Unix child say nothing about it: the control
        // connection is how we know it lives.
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    }
    if (launched && readable(listener, std::chrono::seconds(10)))
        channel_->control = accept(listener, nullptr, nullptr);
    closesocket(listener);
    if (channel_->control != INVALID_SOCKET) path_ = channel_->read_line(std::chrono::seconds(10));
    // The simulator makes its link before it names its terminal.
    if (path_.empty()) {
        stop();
        throw std::runtime_error("simulator did not come up: " + command_line);
    }
}

SimProcess::~SimProcess() { stop(); }

std::string SimProcess::command(const std::string& line) {
    const std::string text = line + "\n";
    if (channel_->control == INVALID_SOCKET ||
        send(channel_->control, text.data(), static_cast<int>(text.size()), 0) !=
            static_cast<int>(text.size()))
        throw std::runtime_error("simulator control channel closed");
    std::string answer = channel_->read_line(std::chrono::seconds(5));
    if (answer.rfind("ok", 0) != 0) throw std::runtime_error("simulator: " + line + ": " + answer);
    return answer;
}

int SimProcess::stop() {
    if (channel_->stopped) return 0;
    channel_->stopped = true;
    if (channel_->control != INVALID_SOCKET) {
        // The simulator ends when its control connection closes, and removes its
        // link on the way out: its own end of the connection closes last.
        shutdown(channel_->control, SD_SEND);
        const auto give_up = Clock::now() + std::chrono::seconds(5);
        char rest[256];
        while (Clock::now() < give_up && readable(channel_->control, std::chrono::milliseconds(100)) &&
               recv(channel_->control, rest, sizeof rest, 0) > 0) {
        }
        closesocket(channel_->control);
        channel_->control = INVALID_SOCKET;
    }
    if (!channel_->claim.empty()) RemoveDirectoryW(channel_->claim.c_str());
    return 0;
}

// The Linux build's simulator; PT_TOOLS_DIR names this build's own tools, which
// hold none.
std::string SimProcess::binary() { return PT_CONTROLLER_SIM; }

}  // namespace tuner_test
