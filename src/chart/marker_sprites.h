#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "chart/curve_reduction.h"
#include "chart/device_grid.h"

namespace tuner {

// How much of each device pixel curve markers (a 6 x 6 circle, pen width 2, filled,
// in logical pixels) cover at the device scale they are drawn at, so that crowded
// markers can be composed without drawing an antialiased ellipse for each
// (MarkerLayer). Under a fractional scale a marker's window begins at a fraction of a
// device pixel, which changes its antialiased edge: each quarter-pixel position has
// tables of its own. The painter draws a marker as its fill, then its outline, and
// blends each into what lies below by its coverage; k samples on one pixel stack k
// markers, whose antialiased edge saturates with each repeat, so level k repeats
// those two blends k times with the painter's own rounding. An opaque curve colour
// leaves the coverage the same whatever the colour. Made on first use and kept for
// one scale: another scale starts them afresh.
class MarkerSprites {
  public:
    // Distance from a marker window's top-left corner to the marker centre, in logical pixels.
    static constexpr int ORIGIN = 5;
    // Repeats beyond this leave the 8-bit edge pixels practically unchanged.
    static constexpr int MAX_STACK = 128;

    // The opacity of a stack of markers at each device pixel of its window, in 16-bit
    // fixed point (0xFFFF opaque): row by row, each row padded with zeros to `row`
    // values, a multiple of 16, so that a row fills whole vector registers.
    struct Coverage {
        std::vector<std::uint16_t> opacity;
        int side = 0;            // device pixels across and down the window
        int row = 0;             // values per row of `opacity`
        int first = 0, end = 0;  // the rows that hold anything
        // The columns worth stamping: a multiple of 8 from `left` on, holding every
        // column that holds anything and ending within the row.
        int left = 0, columns = 0;
    };

    // Which logical pixels a marker leaves in solid colour on any background,
    // wherever on `grid` it stands: those whose device pixels it covers wholly at
    // every quarter-pixel position the grid gives.
    const MarkerShape& shape(const DeviceGrid& grid);

    // `count` markers (capped at MAX_STACK) stacked in a window whose top-left corner
    // lies `qx` and `qy` quarters into a device pixel, at `scale`. It stays valid
    // until another scale is asked for.
    const Coverage& coverage(int count, double scale, int qx, int qy);

    // Device pixels across a marker window at `scale`, room for its quarter-pixel
    // offset included.
    static int window_side(double scale);

  private:
    // One quarter-pixel position: the coverage of a marker's fill and of its outline
    // (0 to 255 a device pixel, row by row), and the opacity of each stack height
    // worked out so far (level k at k - 1).
    struct Position {
        int side = 0;
        std::vector<std::uint8_t> fill, outline;
        std::vector<std::vector<std::uint8_t>> levels;
        std::vector<Coverage> coverages;  // MAX_STACK of them, made on demand
    };

    void use_scale(double scale);
    Position& position(double scale, int qx, int qy);

    double scale_ = 0;
    std::map<std::pair<int, int>, Position> positions_;        // by quarter-pixel offset
    std::map<std::pair<double, double>, MarkerShape> shapes_;  // by grid phase
};

}  // namespace tuner
