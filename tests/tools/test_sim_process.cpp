#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>

#include "instrument/device_info.h"
#include "support/child_process.h"
#include "support/loopback_socket.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

using tuner_test::SimProcess;

TEST(SimProcess, LinksThePtyAndRemovesTheLinkOnSigterm) {
    SimProcess sim;
    EXPECT_EQ(std::filesystem::read_symlink(sim.link()), sim.path());
    EXPECT_EQ(sim.path().rfind("/dev/pts/", 0), 0u);
    EXPECT_EQ(sim.command("pin 0 5"), "ok");
    EXPECT_THROW(sim.command("pin 1 5"), std::runtime_error);
    const int status = sim.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(sim.link())));
}

TEST(SimProcess, RefusesToStartOnBadOptions) {
    EXPECT_THROW(SimProcess({"--preset", "kiln"}), std::runtime_error);
    EXPECT_THROW(SimProcess({"--fail", "x"}), std::runtime_error);
    EXPECT_THROW(SimProcess({"--lags", "300,0"}), std::runtime_error);
}

struct Arrival {
    long ms;    // from the request to the reply's last byte
    int reads;  // how many reads it took to get all 7 bytes
};

// Opens the simulated port raw at `speed`, as a master does.
int open_port(const SimProcess& sim, speed_t speed) {
    const int fd = ::open(sim.link().c_str(), O_RDWR | O_NOCTTY);
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

// Sends a read of the one register `reg` and takes in its 7-byte reply, or what comes of
// it before the line is quiet for 2 s; counts the reads it took.
std::string read_exchange(int fd, int reg, int* reads) {
    std::string request{'\x01', '\x03', static_cast<char>(reg >> 8), static_cast<char>(reg & 0xFF),
                        '\0',   '\x01'};
    request += tuner::_modbus_crc(request);
    EXPECT_EQ(::write(fd, request.data(), request.size()), 8);
    std::string reply;
    while (reply.size() < 7) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0) break;
        char buffer[16];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(n));
        ++*reads;
    }
    return reply;
}

// The value of register `reg` on an open port; -1 without a whole reply.
int read_register(int fd, int reg) {
    int reads = 0;
    const std::string reply = read_exchange(fd, reg, &reads);
    if (reply.size() != 7) return -1;
    return static_cast<std::uint8_t>(reply[3]) << 8 | static_cast<std::uint8_t>(reply[4]);
}

// Opens the simulated port at `speed` and reads SV.
Arrival read_sv_reply(const SimProcess& sim, speed_t speed) {
    const int fd = open_port(sim, speed);
    const auto start = std::chrono::steady_clock::now();
    int reads = 0;
    const std::size_t got = read_exchange(fd, 0, &reads).size();
    const auto took = std::chrono::steady_clock::now() - start;
    ::close(fd);
    EXPECT_EQ(got, 7u);
    return Arrival{static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
                   reads};
}

TEST(SimProcess, PacesRepliesAtTheRateTheMasterSetOrSendsBursts) {
    SimProcess paced;
    const Arrival slow = read_sv_reply(paced, B1200);
    EXPECT_GE(slow.ms, 58) << "7 characters of 8.33 ms";
    EXPECT_GT(slow.reads, 1);
    SimProcess burst({"--burst"});
    EXPECT_EQ(read_sv_reply(burst, B1200).reads, 1);
}

// An adapter pulled out: a master that holds the port open sees a hang-up and its
// writes fail; the link is gone until the port is plugged in again, and then leads
// to a terminal that answers. `reset` plugs it back in as well.
TEST(SimProcess, UnplugHangsUpTheHolderAndPlugBringsThePortBackAtTheSameLink) {
    SimProcess sim({"--burst"});
    const int held = ::open(sim.link().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(held, 0);
    EXPECT_EQ(sim.command("unplug"), "ok");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(sim.link())));
    pollfd p{held, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 0), 1);
    EXPECT_TRUE(p.revents & POLLHUP) << p.revents;
    EXPECT_EQ(::write(held, "x", 1), -1);
    EXPECT_EQ(errno, EIO);
    ::close(held);
    EXPECT_EQ(sim.command("unplug"), "ok");  // already out: nothing more to do

    const std::string plugged = sim.command("plug");
    EXPECT_EQ(plugged, "ok " + std::filesystem::read_symlink(sim.link()).string());
    EXPECT_EQ(plugged.rfind("ok /dev/pts/", 0), 0u);
    EXPECT_EQ(read_sv_reply(sim, B9600).reads, 1);
    EXPECT_EQ(sim.command("plug"), plugged);  // already in

    sim.command("unplug");
    sim.command("reset");
    EXPECT_EQ(read_sv_reply(sim, B9600).reads, 1);
    const int status = sim.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(sim.link())));
}

// A load typed on the control channel weighs on the running process at once: the settled
// loop's PV falls under it and its output rises to carry it. A bad value is refused.
TEST(SimProcess, LoadCommandWeighsOnTheRunningProcess) {
    SimProcess sim({"--preset", "hotplate", "--settled", "--speed", "50", "--burst"});
    const int fd = open_port(sim, B9600);
    ASSERT_GE(fd, 0);
    const int mv_before = read_register(fd, 257);
    EXPECT_NEAR(mv_before, 50 * 256, 3 * 256) << "(100 - 25) / 1.5 % of heat";
    EXPECT_THROW(sim.command("load 101"), std::runtime_error);
    EXPECT_THROW(sim.command("load"), std::runtime_error);
    EXPECT_EQ(sim.command("load 40"), "ok");
    // 3 degC down about 5 s of process time later (0.67 degC/s at first), a tenth of a
    // second here; five seconds for a busy machine.
    int pv = read_register(fd, 258);
    for (const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         pv > 970 && std::chrono::steady_clock::now() < give_up;)
        pv = read_register(fd, 258);
    EXPECT_TRUE(pv >= 0 && pv <= 970) << pv;
    EXPECT_GT(read_register(fd, 257), mv_before + 5 * 256);
    ::close(fd);
}

// A master that cannot hand the simulator pipes (a Windows test under wine) gets
// the control channel over a connection the simulator makes back to it; closing
// that connection ends the simulator, link and all.
TEST(SimProcess, ControlChannelOverAConnectionItMakesBack) {
    LoopbackSocket listener = LoopbackSocket::bound();
    listener.listen();
    TempDir tmp;
    const std::string link = (tmp.path() / "ttyCTL").string();
    tuner_test::ChildProcess sim(
        {SimProcess::binary(), "--link", link, "--control", "127.0.0.1:" + std::to_string(listener.port())});
    auto control = std::make_unique<LoopbackSocket>(listener.accept());
    ASSERT_TRUE(*control);
    const auto line = [&control] {
        std::string text;
        char c = 0;
        while (control->receive(&c, 1) == 1 && c != '\n') text += c;
        return text;
    };
    const std::string terminal = line();  // sent once the port and its link are up
    EXPECT_EQ(terminal, std::filesystem::read_symlink(link).string());
    control->send("frames\n");
    EXPECT_EQ(line(), "ok 0");
    control.reset();  // closes it
    EXPECT_EQ(sim.wait_for_exit(std::chrono::seconds(5)), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}
