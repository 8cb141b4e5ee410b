#pragma once

#include <cstdint>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPoint>

#include "chart/curve_reduction.h"
#include "chart/device_grid.h"
#include "chart/marker_sprites.h"

namespace tuner {

// The crowded markers and the spans of one curve at the device scale they are drawn
// at, as the opacity they leave on each square tile of device pixels that holds any:
// a day of samples leaves tens of thousands of pixels that markers share, and drawing
// them one by one costs milliseconds. Made for one view and one device grid, kept
// until either changes.
struct MarkerLayer {
    static constexpr int TILE = 16;  // device pixels a side

    std::vector<QPoint> tiles;          // each tile's top-left device pixel, from the chart's origin pixel
    std::vector<std::uint8_t> opacity;  // TILE x TILE per tile, row by row; 255 is opaque

    // Blends the layer in `colour` over `image`, whose pixel (0, 0) is the chart's
    // origin pixel: each pixel as a translucent pen of that colour and opacity would.
    void blend(QImage& image, const QColor& colour) const;
};

// Composes layers, keeping its working memory from one to the next. A curve has one
// colour, so composing its markers is a matter of opacity alone: where markers
// overlap, their opacities combine as drawing one over the other does
// (1 - (1 - a)(1 - b)); a span covers its device pixels wholly, those on its edges
// only in part under a fractional scale. Lone markers (the only sample of their
// column) are left out: they are drawn as ellipses, as a per-sample paint draws them.
class MarkerLayerComposer {
  public:
    // Makes `layer` that of `curve` on a w x h chart (logical pixels) on `grid`, its
    // markers' opacity from `sprites`, reusing the layer's memory.
    void compose(const ReducedCurve& curve, int w, int h, const DeviceGrid& grid, MarkerSprites& sprites,
                 MarkerLayer& layer);

  private:
    static constexpr int TILE = MarkerLayer::TILE;

    void resize(int width, int height);
    // Notes the tiles of the device pixels x0..x1-1, y0..y1-1 (inside the chart).
    void mark(int x0, int x1, int y0, int y1);
    void add_markers(const ReducedCurve& curve, const DeviceGrid& grid, MarkerSprites& sprites);
    void add_span(const QRect& span, const DeviceGrid& grid);
    std::uint16_t* row(int y) { return opacity_.data() + static_cast<std::size_t>(y) * stride_; }

    int width_ = 0, height_ = 0, tiles_across_ = 0;  // device pixels, tiles per row
    // Values per row of opacity_: the width and room for a marker's padded row.
    std::size_t stride_ = 0;
    // Row by row, in 16-bit fixed point (0xFFFF opaque); zero wherever no compose is
    // under way, and always beyond the width.
    std::vector<std::uint16_t> opacity_;
    std::vector<char> marked_;  // per tile
    std::vector<int> tiles_;    // marked so far
};

}  // namespace tuner
