#include "chart/marker_sprites.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <QImage>
#include <QPainter>

namespace tuner {

namespace {

// x times a / 255, rounded as Qt's raster engine does it on each 8-bit channel.
inline std::uint8_t byte_mul(std::uint32_t x, std::uint32_t a) {
    const std::uint32_t t = x * a;
    return static_cast<std::uint8_t>((t + (t >> 8) + 0x80) >> 8);
}

// Opacity a after a solid colour has been blended over it with coverage c, as the
// raster engine blends an opaque colour: c + a (255 - c) / 255.
inline std::uint8_t blended(std::uint8_t a, std::uint8_t c) {
    return static_cast<std::uint8_t>(c + byte_mul(a, 255u - c));
}

// The coverage of a marker's fill (`outline` false) or outline in a window of `side`
// device pixels, its top-left corner `qx` and `qy` quarters into a device pixel,
// drawn by the painter as the chart draws a marker on a device of `scale`.
std::vector<std::uint8_t> marker_pass(double scale, int qx, int qy, int side, bool outline) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(QTransform(scale, 0, 0, scale, qx / 4.0, qy / 4.0));
    p.setPen(outline ? QPen(Qt::black, 2) : QPen(Qt::NoPen));
    p.setBrush(outline ? QBrush(Qt::NoBrush) : QBrush(Qt::black));
    p.drawEllipse(QRect(MarkerSprites::ORIGIN - 3, MarkerSprites::ORIGIN - 3, 6, 6));
    p.end();
    std::vector<std::uint8_t> coverage(static_cast<std::size_t>(side * side));
    for (int y = 0; y < side; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < side; ++x) coverage[static_cast<std::size_t>(y * side + x)] = qAlpha(line[x]);
    }
    return coverage;
}

// The quarter-pixel offsets at which marker windows begin on one axis of a grid of
// `scale`, `phase` being where the chart's origin lies within its device pixel.
std::set<int> window_quarters(double scale, double phase) {
    // Only a scale of whole quarters repeats within four pixels.
    if (scale * 4.0 != std::floor(scale * 4.0)) return {0, 1, 2, 3};
    std::set<int> quarters;
    const DeviceGrid grid{scale, QPointF(phase, 0)};
    for (int x = 0; x < 4; ++x) quarters.insert(quarter_pixel(grid, QPoint(x, 0)).qx);
    return quarters;
}

// The device pixels that logical pixel `c` of a window overlaps, its corner `q`
// quarters into a device pixel.
std::pair<int, int> cell_pixels(double scale, int c, int q) {
    const double from = q / 4.0 + scale * c, to = q / 4.0 + scale * (c + 1);
    return {static_cast<int>(std::floor(from)), static_cast<int>(std::ceil(to)) - 1};
}

}  // namespace

int MarkerSprites::window_side(double scale) { return static_cast<int>(std::ceil(2 * ORIGIN * scale)) + 1; }

void MarkerSprites::use_scale(double scale) {
    if (scale == scale_) return;
    scale_ = scale;
    positions_.clear();
    shapes_.clear();
}

MarkerSprites::Position& MarkerSprites::position(double scale, int qx, int qy) {
    use_scale(scale);
    Position& at = positions_[{qx, qy}];
    if (at.side == 0) {
        at.side = window_side(scale);
        at.fill = marker_pass(scale, qx, qy, at.side, false);
        at.outline = marker_pass(scale, qx, qy, at.side, true);
        at.coverages.resize(MAX_STACK);  // all at once, so that a table once given stays where it is
    }
    return at;
}

const MarkerSprites::Coverage& MarkerSprites::coverage(int count, double scale, int qx, int qy) {
    Position& at = position(scale, qx, qy);
    const auto wanted = static_cast<std::size_t>(std::clamp(count, 1, MAX_STACK));
    Coverage& table = at.coverages[wanted - 1];
    if (!table.opacity.empty()) return table;

    // Each marker more is its fill and then its outline blended over the stack.
    while (at.levels.size() < wanted) {
        std::vector<std::uint8_t> level =
            at.levels.empty() ? std::vector<std::uint8_t>(at.fill.size(), 0) : at.levels.back();
        for (std::size_t i = 0; i < level.size(); ++i)
            level[i] = blended(blended(level[i], at.fill[i]), at.outline[i]);
        at.levels.push_back(std::move(level));
    }
    const std::vector<std::uint8_t>& level = at.levels[wanted - 1];
    table.side = at.side;
    table.row = (table.side + 15) / 16 * 16;
    table.opacity.assign(static_cast<std::size_t>(table.row * table.side), 0);
    for (int y = 0; y < table.side; ++y)
        for (int x = 0; x < table.side; ++x)
            table.opacity[static_cast<std::size_t>(y * table.row + x)] =
                static_cast<std::uint16_t>(level[static_cast<std::size_t>(y * table.side + x)] * 257);

    const auto empty_row = [&](int r) {
        const auto begin = table.opacity.begin() + r * table.row;
        return std::all_of(begin, begin + table.row, [](std::uint16_t o) { return o == 0; });
    };
    table.first = 0;
    table.end = table.side;
    while (table.first < table.end && empty_row(table.first)) ++table.first;
    while (table.end > table.first && empty_row(table.end - 1)) --table.end;
    const auto empty_column = [&](int c) {
        for (int r = 0; r < table.side; ++r)
            if (table.opacity[static_cast<std::size_t>(r * table.row + c)]) return false;
        return true;
    };
    int left = 0, right = table.side;
    while (left < right && empty_column(left)) ++left;
    while (right > left && empty_column(right - 1)) --right;
    table.columns = std::max((right - left + 7) / 8 * 8, 8);
    table.left = std::min(left, table.row - table.columns);
    return table;
}

const MarkerShape& MarkerSprites::shape(const DeviceGrid& grid) {
    use_scale(grid.scale);
    const auto key = std::make_pair(grid.phase.x(), grid.phase.y());
    if (const auto it = shapes_.find(key); it != shapes_.end()) return it->second;
    MarkerShape shape;
    shape.core.fill(static_cast<std::uint16_t>((1u << (2 * ORIGIN)) - 1));
    for (const int qx : window_quarters(grid.scale, grid.phase.x())) {
        for (const int qy : window_quarters(grid.scale, grid.phase.y())) {
            const Position& at = position(grid.scale, qx, qy);
            // Solid where one marker covers the pixel wholly.
            const auto opaque = [&](int x, int y) {
                if (x >= at.side || y >= at.side) return false;
                const auto i = static_cast<std::size_t>(y * at.side + x);
                return blended(at.fill[i], at.outline[i]) == 255;
            };
            for (int r = 0; r < 2 * ORIGIN; ++r) {
                const auto [top, bottom] = cell_pixels(grid.scale, r, qy);
                for (int c = 0; c < 2 * ORIGIN; ++c) {
                    const auto [left, right] = cell_pixels(grid.scale, c, qx);
                    bool solid = true;
                    for (int y = top; y <= bottom && solid; ++y)
                        for (int x = left; x <= right && solid; ++x) solid = opaque(x, y);
                    if (!solid) shape.core[r] &= static_cast<std::uint16_t>(~(1u << c));
                }
            }
        }
    }
    return shapes_.emplace(key, shape).first->second;
}

}  // namespace tuner
