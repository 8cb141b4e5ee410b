#pragma once

// What the register tests share: a fresh simulated controller for each test, and
// the operations as functions that give their error text.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "instrument/registers.h"
#include "sim_link.h"
#include "support/sim_process.h"

namespace registers_test {

using tuner_test::SimProcess;

// Each test talks to a fresh simulated controller of the oven preset: SV 100.0,
// p1 30, p2 60, rt 0, ctl 2, fil 0, chy 5, fimv 1.
class Registers : public ::testing::Test {
  protected:
    void SetUp() override {
        sim = std::make_unique<SimProcess>();
        connect_to(sim->link());
    }
    void TearDown() override { tuner::drop_link(); }

    std::unique_ptr<SimProcess> sim;
};

// The error text of an operation, empty when it gave a value.
using Operation = std::function<std::optional<std::string>()>;

template <class F>
Operation op(F f) {
    return [f] {
        const auto r = f();
        EXPECT_NE(r.value.has_value(), r.error.has_value());
        return r.error;
    };
}

inline const Operation READ_SV = op([] { return tuner::read_sv(); }),
                       READ_PV = op([] { return tuner::read_pv(); }),
                       READ_MV = op([] { return tuner::read_mv(); }),
                       READ_PID = op([] { return tuner::read_pid_params(); }),
                       READ_AUX = op([] { return tuner::read_aux_params(); });

// How many of this process's descriptors lead to `path`, as /proc tells on Linux;
// 0 where it tells nothing (under wine a folder of that name shows no descriptor).
inline int descriptors_on(const std::string& path) {
    std::error_code ec;
    std::filesystem::directory_iterator fds("/proc/self/fd", ec);
    int count = 0;
    for (; !ec && fds != std::filesystem::directory_iterator(); fds.increment(ec)) {
        std::error_code ignored;
        if (std::filesystem::read_symlink(fds->path(), ignored) == path) ++count;
    }
    return count;
}

inline Operation write(std::string key, tuner::Integer value) {
    return op([=] { return tuner::write_pid_param(key, value); });
}

}  // namespace registers_test
