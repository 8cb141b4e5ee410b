#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include <QColor>
#include <QImage>

#include "chart/curve_reduction.h"

namespace tuner {

// Curve markers (a 6 x 6 circle, pen width 2, filled) rendered by the painter once
// per colour and device scale, so that crowded markers can be composed without
// drawing an antialiased ellipse for each (MarkerLayer). Level k is the marker drawn
// k times over itself, which is what k samples on one pixel leave behind: the
// antialiased edge saturates with each repeat. Made on first use and kept.
class MarkerSprites {
  public:
    // Distance from the image's top-left corner to the marker centre, in logical pixels.
    static constexpr int ORIGIN = 5;
    // Repeats beyond this leave the 8-bit edge pixels practically unchanged.
    static constexpr int MAX_STACK = 128;

    // Which logical pixels a marker of `colour` touches and which it leaves in solid
    // colour on any background, found by drawing it on black and on white.
    const MarkerShape& shape(const QColor& colour, int scale);

    // The opacity of `stacked(colour, count, scale)` at each of its device pixels, in
    // 16-bit fixed point (0xFFFF opaque): row by row, each row padded with zeros to
    // coverage_row(scale) values, so that a row fills whole vector registers.
    const std::vector<std::uint16_t>& coverage(const QColor& colour, int count, int scale);
    static int coverage_row(int scale) { return (2 * ORIGIN * scale + 15) / 16 * 16; }

  private:
    // The marker of `colour` stacked `count` times (capped at MAX_STACK), rendered for
    // a device with `scale` device pixels per logical pixel.
    const QImage& stacked(const QColor& colour, int count, int scale);

    std::map<std::pair<QRgb, int>, std::vector<QImage>> levels_;
    std::map<std::pair<QRgb, int>, MarkerShape> shapes_;
    std::map<std::pair<QRgb, int>, std::vector<std::vector<std::uint16_t>>> coverages_;
};

}  // namespace tuner
