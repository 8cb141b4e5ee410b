#include <gtest/gtest.h>

#include "instrument/port_names.h"

using tuner::windows_device_path;

// Windows opens COM10 and above only by their device-namespace path; the operator
// types the bare name, as the port list offers it.
TEST(WindowsDevicePath, BareDeviceNamesGoToTheDeviceNamespace) {
    const struct {
        const char* typed;
        const char* path;
    } cases[] = {
        {"COM3", R"(\\.\COM3)"},          {"COM10", R"(\\.\COM10)"},
        {"com12", R"(\\.\com12)"},        {"CNCA0", R"(\\.\CNCA0)"},  // a virtual-port driver's port
        {R"(\\.\COM10)", R"(\\.\COM10)"}, {"COM3:", "COM3:"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(windows_device_path(c.typed), c.path) << c.typed;
}
