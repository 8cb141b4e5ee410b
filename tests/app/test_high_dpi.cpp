#include <gtest/gtest.h>

#include <string>

#include "support/child_process.h"

struct ScalingCase {
    const char* screen_dpi;
    const char* seen;  // device pixel ratio, logical DPI, how the drop-down arrow comes out
};

void PrintTo(const ScalingCase& c, std::ostream* os) { *os << c.screen_dpi << " DPI"; }

class HighDpiScaling : public ::testing::TestWithParam<ScalingCase> {};

// Unscaled, a 150 % screen gives ratio 1 and 144 DPI: fonts in points grow, pixel
// sizes do not, and the chart's labels were cut. Qt's own rounding would make 150 %
// a ratio of 2, everything a third larger than the display asks for. Icons come out
// at the device's scale only with high-DPI pixmaps on, and the theme's SVG arrow
// only where Qt has its SVG icon engine: without, it is its 12 x 12 pixels scaled up.
TEST_P(HighDpiScaling, ScalesWindowsByTheScreensOwnFactor) {
    tuner_test::ChildProcess probe({PT_HIGH_DPI_PROBE, GetParam().screen_dpi});
    EXPECT_EQ(probe.read_line(std::chrono::seconds(20)), GetParam().seen);
    EXPECT_EQ(probe.wait_for_exit(std::chrono::seconds(10)), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, HighDpiScaling,
                         ::testing::Values(ScalingCase{"96", "1 96 sharp"},
                                           ScalingCase{"120", "1.25 96 sharp"},
                                           ScalingCase{"144", "1.5 96 sharp"},
                                           ScalingCase{"192", "2 96 sharp"}));
