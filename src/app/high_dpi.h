#pragma once

namespace tuner {

// Has Qt scale every window by the screen's own factor (1.25 at 125 %, 1.5 at 150 %):
// Qt 5 leaves windows unscaled unless asked, so that fonts in points grow while
// pixel sizes stay, and by default rounds 1.5 up to 2. Icons are made at the device's
// scale too (high-DPI pixmaps), which Qt 5 otherwise makes at their logical size and
// scales up, soft. Must run before the application object exists; the program and
// the picture tools call it first thing.
void enable_high_dpi_scaling();

}  // namespace tuner
