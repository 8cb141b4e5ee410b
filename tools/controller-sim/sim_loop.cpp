#include "sim_loop.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

#include "line_pacing.h"
#include "rtu_framer.h"

namespace sim {
namespace {

using Clock = RtuFramer::Clock;

volatile std::sig_atomic_t stop_requested = 0;

extern "C" void on_stop_signal(int) { stop_requested = 1; }

void install_signal_handlers() {
    struct sigaction act {};
    act.sa_handler = on_stop_signal;
    sigemptyset(&act.sa_mask);
    sigaction(SIGTERM, &act, nullptr);
    sigaction(SIGINT, &act, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nobody listening: the reply is lost, as on a real line
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void say(const std::string& line) { write_all(STDOUT_FILENO, line + "\n"); }

// The serial port as the master finds it: a pseudo-terminal whose slave side is
// also known at a stable link when one is given. It can be unplugged, as a USB
// adapter that is pulled out (the link goes, then the terminal: a master that holds
// the slave side open sees a hang-up, and its reads and writes fail), and plugged in
// again (a new terminal at the same link).
class Port {
  public:
    explicit Port(std::string link) : link_(std::move(link)) {}
    ~Port() { unplug(); }
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    // Opens a new terminal and links it; a port already plugged in stays as it is.
    // Gives what went wrong, or nothing.
    std::string plug() {
        if (plugged()) return {};
        if (!open_pty()) {
            const std::string why = std::strerror(errno);
            close_pty();
            return "cannot open a pseudo-terminal: " + why;
        }
        if (!link_.empty() && !make_link(link_, path_)) {
            const std::string why = std::strerror(errno);
            close_pty();
            return "cannot link " + link_ + ": " + why;
        }
        return {};
    }

    void unplug() {
        if (!plugged()) return;
        if (!link_.empty()) ::unlink(link_.c_str());
        close_pty();
    }

    bool plugged() const { return master_ >= 0; }
    // The master side we serve; -1 while unplugged.
    int master() const { return master_; }
    const std::string& path() const { return path_; }

  private:
    bool open_pty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
        char name[256];
        if (ptsname_r(master_, name, sizeof name) != 0) return false;
        path_ = name;
        // Our own handle on the slave side, so that the line stays up while no
        // client has it open.
        slave_ = ::open(name, O_RDWR | O_NOCTTY);
        if (slave_ < 0) return false;
        // Raw from the start, so bytes pass unchanged even before a client sets the line up.
        termios tio{};
        if (tcgetattr(slave_, &tio) != 0) return false;
        cfmakeraw(&tio);
        if (tcsetattr(slave_, TCSANOW, &tio) != 0) return false;
        return fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK) == 0;
    }

    void close_pty() {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
        slave_ = master_ = -1;
    }

    // Points `link` at `target`, replacing a stale symlink but never another kind of file.
    static bool make_link(const std::string& link, const std::string& target) {
        struct stat st {};
        if (::lstat(link.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode) || ::unlink(link.c_str()) != 0) return false;
        }
        return ::symlink(target.c_str(), link.c_str()) == 0;
    }

    std::string link_;
    std::string path_;
    int master_ = -1;
    int slave_ = -1;
};

class Loop {
  public:
    Loop(const Options& options, Port& port)
        : options_(options), port_(port), controller_(start_controller(options)) {}

    std::string apply_start_commands() {
        for (const auto& c : options_.commands) {
            const std::string answer = controller_.command(c);
            if (answer.rfind("ok", 0) != 0) return c + ": " + answer;
        }
        return {};
    }

    void run() {
        last_advance_ = Clock::now();
        while (!stop_requested) {
            // An unplugged port (-1) is left out by poll.
            pollfd fds[2] = {{port_.master(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
            const int rc = ::poll(fds, stdin_open_ ? 2 : 1, wait_ms());
            if (rc < 0 && errno != EINTR) break;
            const auto now = Clock::now();
            advance(now);
            if (rc > 0 && (fds[0].revents & POLLIN)) read_line(now);
            if (auto frame = framer_.idle(now)) serve(*frame, now);
            if (rc > 0 && stdin_open_ && (fds[1].revents & (POLLIN | POLLHUP))) read_control();
            send_due(Clock::now());
        }
    }

  private:
    // Until the next reply is due, the framer's silence ends or the model's next tick.
    int wait_ms() const {
        auto until = Clock::now() + TICK;
        if (!outbox_.empty()) until = std::min(until, outbox_.begin()->first);
        if (const auto d = framer_.deadline()) until = std::min(until, *d);
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        return static_cast<int>(std::max<long long>(ms, 0));
    }

    void advance(Clock::time_point now) {
        controller_.run_for(std::chrono::duration<double>(now - last_advance_).count() * options_.speed);
        last_advance_ = now;
    }

    void read_line(Clock::time_point now) {
        char buffer[512];
        const ssize_t n = ::read(port_.master(), buffer, sizeof buffer);
        if (n <= 0) return;
        for (const auto& frame : framer_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), now))
            serve(frame, now);
    }

    void serve(const std::string& frame, Clock::time_point now) {
        const auto reply = controller_.handle(frame);
        if (!reply) return;
        const auto character = reply->paced ? line_character_time() : std::chrono::nanoseconds(0);
        const auto first = line_.send(reply->first, now + reply->delay, character);
        post(first);
        if (!reply->second.empty()) {
            const auto started = first.front().due - character;
            post(line_.send(reply->second, started + reply->gap, character));
        }
    }

    // The character time of the rate the master set on its side of the terminal
    // (the master side reports the slave side's settings); none while the rate is
    // not one we know.
    std::chrono::nanoseconds line_character_time() const {
        termios tio{};
        if (tcgetattr(port_.master(), &tio) != 0) return std::chrono::nanoseconds(0);
        const auto baud = baud_rate(cfgetospeed(&tio));
        return baud ? character_time(*baud) : std::chrono::nanoseconds(0);
    }

    void post(const std::vector<Piece>& pieces) {
        for (const auto& piece : pieces) outbox_.emplace(piece.due, piece.bytes);
    }

    void read_control() {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            if (n == 0 || errno != EINTR) {
                stdin_open_ = false;
                // A control connection that closes is the master going away.
                if (!options_.control.empty()) stop_requested = 1;
            }
            return;
        }
        control_.append(buffer, static_cast<std::size_t>(n));
        for (auto end = control_.find('\n'); end != std::string::npos; end = control_.find('\n')) {
            std::string line = control_.substr(0, end);
            control_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            say(port_command(line).value_or(controller_.command(line)));
        }
    }

    // The commands that concern the port rather than the controller; none for any
    // other line. `reset` also plugs the port back in, and then goes on to the
    // controller.
    std::optional<std::string> port_command(const std::string& line) {
        std::istringstream in(line);
        std::string verb, extra;
        in >> verb;
        if (in >> extra) return std::nullopt;
        if (verb == "unplug") {
            port_.unplug();
            // What was on its way to the master is gone with the terminal.
            outbox_.clear();
            framer_ = RtuFramer();
            line_ = SendingLine();
            return "ok";
        }
        if (verb == "plug" || verb == "reset") {
            if (const std::string bad = port_.plug(); !bad.empty()) return "error: " + bad;
            if (verb == "plug") return "ok " + port_.path();
        }
        return std::nullopt;
    }

    void send_due(Clock::time_point now) {
        while (!outbox_.empty() && outbox_.begin()->first <= now) {
            write_all(port_.master(), outbox_.begin()->second);
            outbox_.erase(outbox_.begin());
        }
    }

    static constexpr std::chrono::milliseconds TICK{100};

    const Options& options_;
    Port& port_;
    Controller controller_;
    RtuFramer framer_;
    SendingLine line_;
    std::multimap<Clock::time_point, std::string> outbox_;  // bytes by the time they are due
    std::string control_;
    bool stdin_open_ = true;
    Clock::time_point last_advance_;
};

// Connects to the control channel at HOST:PORT and puts it in the place of stdin
// and stdout, so that the loop serves it as it serves those. Gives what went
// wrong, or nothing.
std::string take_control_channel(const std::string& host_port) {
    const auto colon = host_port.rfind(':');
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host_port.substr(0, colon).c_str(), host_port.substr(colon + 1).c_str(), &hints,
                      &found) != 0)
        return "cannot resolve " + host_port;
    int fd = -1;
    for (const addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) return "cannot connect to " + host_port + ": " + std::strerror(errno);
    const bool taken = ::dup2(fd, STDIN_FILENO) >= 0 && ::dup2(fd, STDOUT_FILENO) >= 0;
    ::close(fd);
    return taken ? std::string() : "cannot take the control channel: " + std::string(std::strerror(errno));
}

}  // namespace

int run_simulator(const Options& options) {
    install_signal_handlers();
    if (!options.control.empty()) {
        if (const std::string bad = take_control_channel(options.control); !bad.empty()) {
            std::fprintf(stderr, "controller-sim: %s\n", bad.c_str());
            return 1;
        }
    }
    Port port(options.link);
    Loop loop(options, port);
    if (const std::string bad = loop.apply_start_commands(); !bad.empty()) {
        std::fprintf(stderr, "controller-sim: %s\n", bad.c_str());
        return 1;
    }
    if (const std::string bad = port.plug(); !bad.empty()) {
        std::fprintf(stderr, "controller-sim: %s\n", bad.c_str());
        return 1;
    }
    say(port.path());
    loop.run();
    return 0;  // the port unplugs itself, link and all
}

}  // namespace sim
