/*
 * Draws the curve marker with QPainter and caches what is derived from it by colour and device
 * scale. Stacked images are the base: coverage() turns the alpha of one into the padded opacity
 * table that MarkerLayerComposer stamps. shape() works apart from them, comparing a single marker
 * drawn on black and on white. Entries are made on first request and never evicted.
 */
#include "chart/marker_sprites.h"

#include <algorithm>

#include <QPainter>

namespace tuner {

namespace {

// A 10 x 10 logical-pixel image with `scale` device pixels per logical pixel.
QImage blank(int scale, const QColor& fill) {
    constexpr int side = 2 * MarkerSprites::ORIGIN;
    QImage image(side * scale, side * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(fill);
    return image;
}

// `image` with one more marker drawn centred at (ORIGIN, ORIGIN).
QImage with_marker(QImage image, const QColor& colour) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 2));
    p.setBrush(colour);
    // The rectangle spans 2 to 8 and the pen adds 1 on either side, so the marker reaches 1 to 9
    // within the 10-pixel window.
    p.drawEllipse(QRect(MarkerSprites::ORIGIN - 3, MarkerSprites::ORIGIN - 3, 6, 6));
    p.end();
    return image;
}

}  // namespace

const QImage& MarkerSprites::stacked(const QColor& colour, int count, int scale) {
    auto& levels = levels_[{colour.rgba(), scale}];
    const auto wanted = static_cast<std::size_t>(std::clamp(count, 1, MAX_STACK));
    // Each level is painted over a copy of the one below, so a first request for 5 also makes 1 to
    // 4.
    while (levels.size() < wanted)
        levels.push_back(
            with_marker(levels.empty() ? blank(scale, Qt::transparent) : levels.back().copy(), colour));
    return levels[wanted - 1];
}

const std::vector<std::uint16_t>& MarkerSprites::coverage(const QColor& colour, int count, int scale) {
    auto& levels = coverages_[{colour.rgba(), scale}];
    const auto wanted = static_cast<std::size_t>(std::clamp(count, 1, MAX_STACK));
    // Growing may move the inner vectors but keeps their buffers, so the data() pointers that
    // compose() holds across calls stay valid; references to the tables may not.
    if (levels.size() < wanted) levels.resize(wanted);
    auto& table = levels[wanted - 1];
    if (table.empty()) {
        const QImage& image = stacked(colour, count, scale);
        const int row = coverage_row(scale);
        table.assign(static_cast<std::size_t>(row * image.height()), 0);
        // Multiplying by 257 maps alpha 255 to exactly 0xFFFF, and the composer's >> 8 recovers
        // the 8-bit value.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                table[static_cast<std::size_t>(y * row + x)] =
                    static_cast<std::uint16_t>(qAlpha(image.pixel(x, y)) * 257);
    }
    return table;
}

const MarkerShape& MarkerSprites::shape(const QColor& colour, int scale) {
    const auto key = std::make_pair(colour.rgba(), scale);
    if (const auto it = shapes_.find(key); it != shapes_.end()) return it->second;
    const QImage on_black = with_marker(blank(scale, Qt::black), colour);
    const QImage on_white = with_marker(blank(scale, Qt::white), colour);
    MarkerShape shape;
    for (int r = 0; r < 2 * ORIGIN; ++r) {
        for (int c = 0; c < 2 * ORIGIN; ++c) {
            bool touched = false, solid = true;
            for (int dy = 0; dy < scale; ++dy) {
                for (int dx = 0; dx < scale; ++dx) {
                    const QRgb b = on_black.pixel(c * scale + dx, r * scale + dy);
                    const QRgb w = on_white.pixel(c * scale + dx, r * scale + dy);
                    // Both backgrounds are needed, as a black marker leaves no trace on black. One
                    // touched device pixel counts for the footprint, while the core needs all of
                    // them solid.
                    touched = touched || b != qRgb(0, 0, 0) || w != qRgb(255, 255, 255);
                    solid = solid && b == colour.rgb() && w == colour.rgb();
                }
            }
            if (touched) shape.footprint[r] |= static_cast<std::uint16_t>(1u << c);
            if (solid) shape.core[r] |= static_cast<std::uint16_t>(1u << c);
        }
    }
    return shapes_.emplace(key, shape).first->second;
}

}  // namespace tuner
