#pragma once

#include <cstdint>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>

#include "chart/curve_reduction.h"
#include "chart/marker_sprites.h"

namespace tuner {

// The crowded markers and the spans of one curve composed into one image over the
// whole widget, which a repaint blends in one go: a day of samples leaves tens of
// thousands of pixels that markers share, and blending one small image for each
// costs milliseconds.
struct MarkerLayer {
    QImage image;            // premultiplied, device pixels; transparent where nothing is
    std::vector<int> tiles;  // the tiles of `image` that hold anything (MarkerLayerComposer)
    QRect area;              // in device pixels, around those tiles; whole logical pixels

    // Blends the layer over what the painter has drawn, resampled where the painter's
    // device scale is not the one it was composed for.
    void draw(QPainter& painter) const;
};

// Composes layers, keeping its working memory from one to the next. A curve has one
// colour, so composing its markers is a matter of opacity alone: where markers
// overlap, their opacities combine as drawing one over the other does
// (1 - (1 - a)(1 - b)), and a span is opaque. Lone markers (the only sample of their
// column) are left out: they are drawn as ellipses, as a per-sample paint draws them.
class MarkerLayerComposer {
  public:
    // Makes `layer` that of `curve` drawn in `colour` on a w x h widget with `scale`
    // device pixels per logical pixel, reusing its image. The markers' opacity comes
    // from `sprites`.
    void compose(const ReducedCurve& curve, const QColor& colour, int w, int h, int scale,
                 MarkerSprites& sprites, MarkerLayer& layer);

  private:
    // Work is done in square tiles of this many device pixels, only where markers or
    // spans are.
    static constexpr int TILE = 16;

    void resize(int width, int height);
    // Notes the tiles of the device pixels x0..x1-1, y0..y1-1 (inside the widget).
    void mark(int x0, int x1, int y0, int y1);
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
