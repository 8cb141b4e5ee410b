#include <gtest/gtest.h>

#include <string>

#include "support/child_process.h"

struct ScalingCase {
    const char* screen_dpi;
    const char* seen;  // device pixel ratio, logical DPI
};

void PrintTo(const ScalingCase& c, std::ostream* os) { *os << c.screen_dpi << " DPI"; }

class HighDpiScaling : public ::testing::TestWithParam<ScalingCase> {};

// Unscaled, a 150 % screen gives ratio 1 and 144 DPI: fonts in points grow, pixel
// sizes do not, and the chart's labels were cut. Qt's own rounding would make 150 %
// a ratio of 2, everything a third larger than the display asks for.
TEST_P(HighDpiScaling, ScalesWindowsByTheScreensOwnFactor) {
    tuner_test::ChildProcess probe({PT_HIGH_DPI_PROBE, GetParam().screen_dpi});
    EXPECT_EQ(probe.read_line(std::chrono::seconds(20)), GetParam().seen);
    EXPECT_EQ(probe.wait_for_exit(std::chrono::seconds(10)), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, HighDpiScaling,
                         ::testing::Values(ScalingCase{"96", "1 96"}, ScalingCase{"120", "1.25 96"},
                                           ScalingCase{"144", "1.5 96"}, ScalingCase{"192", "2 96"}));
