/*
 * Checks the process-wide connection settings and the lookup of program paths. The settings are
 * read and replaced as a whole, so a thread that reads during a change must get one complete set.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/paths.h"
#include "base/settings.h"

using namespace tuner;

TEST(ConnectionSettings, InitialValues) {
    const auto s = connection_settings.get();
    EXPECT_EQ(s.SERIAL_PORT, "");
    EXPECT_EQ(s.BAUDRATE, 9600);
    EXPECT_EQ(s.SLAVE_ID, Integer(1));
    EXPECT_EQ(TIMEOUT.count(), 3);
}

TEST(ConnectionSettings, ReadersSeeOldOrNewTripleNeverAMix) {
    const ConnectionSettings a{"COM3", 9600, 1};
    // Every field differs from the first set, so a mix of the two shows whichever field is torn.
    const ConnectionSettings b{"/dev/ttyUSB-a-much-longer-port-name", 19200, 247};
    // Set before the reader starts; otherwise it could meet the initial values, which match
    // neither set and would count as mixed.
    connection_settings.set(a);
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::thread reader([&] {
        while (!done) {
            auto s = connection_settings.get();
            const bool is_a =
                s.SERIAL_PORT == a.SERIAL_PORT && s.BAUDRATE == a.BAUDRATE && s.SLAVE_ID == a.SLAVE_ID;
            const bool is_b =
                s.SERIAL_PORT == b.SERIAL_PORT && s.BAUDRATE == b.BAUDRATE && s.SLAVE_ID == b.SLAVE_ID;
            if (!is_a && !is_b) ++mixed;
        }
    });
    for (int i = 0; i < 20000; ++i) connection_settings.set(i % 2 ? a : b);
    // Ends the reader's loop; without it the join would wait forever.
    done = true;
    reader.join();
    EXPECT_EQ(mixed.load(), 0);
    // The object outlives this test, and InitialValues expects the defaults if it runs later.
    connection_settings.set(ConnectionSettings{});
}

TEST(Paths, BaseDirHoldsTheExecutable) {
    // Asked of the system, not the working folder the test runs in.
    EXPECT_TRUE(std::filesystem::exists(BASE_DIR() / "test_base") ||
                std::filesystem::exists(BASE_DIR() / "test_base.exe"))
        << BASE_DIR();
    EXPECT_EQ(resource_path("down_arrow.svg"), ":/down_arrow.svg");
}
