#include "chart/marker_layer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace tuner {
namespace {

// Opacity in 16-bit fixed point, 0 to OPAQUE.
using Opacity = std::uint16_t;
constexpr Opacity OPAQUE = 0xFFFF;

// Opacity b drawn over opacity a: a + (1 - a) b, rounded down.
inline Opacity over(Opacity a, Opacity b) {
    const Opacity rest = OPAQUE - a;
    return static_cast<Opacity>(a + static_cast<Opacity>((static_cast<std::uint32_t>(rest) * b) >> 16));
}

// One row of a marker drawn over a row of the layer.
void stamp(Opacity* __restrict out, const Opacity* __restrict opacity, int n) {
    for (int i = 0; i < n; ++i) out[i] = over(out[i], opacity[i]);
}

// The rows of a marker lying wholly inside the layer, each as long as a padded row of
// its opacity table (a multiple of 16, so that it fills whole vector registers; the
// padding's zero opacity changes nothing). The loop that composing a day of samples
// spends its time in, so it goes eight pixels at a time where the processor can.
void stamp_rows(Opacity* out, std::size_t stride, const Opacity* opacity, int length, int rows) {
    for (int r = 0; r < rows; ++r, out += stride, opacity += length) {
#if defined(__SSE2__) || defined(_M_X64)
        for (int i = 0; i < length; i += 8) {
            auto* at = reinterpret_cast<__m128i*>(out + i);
            const __m128i below = _mm_loadu_si128(at);
            const __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i*>(opacity + i));
            const __m128i rest = _mm_xor_si128(below, _mm_set1_epi16(-1));  // OPAQUE - below
            _mm_storeu_si128(at, _mm_add_epi16(below, _mm_mulhi_epu16(rest, above)));
        }
#else
        stamp(out, opacity, length);
#endif
    }
}

}  // namespace

void MarkerLayerComposer::resize(int width, int height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    tiles_across_ = (width + TILE - 1) / TILE;
    // A padded marker row runs at most 15 values beyond the marker.
    stride_ = static_cast<std::size_t>(width) + 16;
    opacity_.assign(stride_ * static_cast<std::size_t>(height), 0);
    marked_.assign(
        static_cast<std::size_t>(tiles_across_) * static_cast<std::size_t>((height + TILE - 1) / TILE), 0);
}

void MarkerLayerComposer::mark(int x0, int x1, int y0, int y1) {
    for (int ty = y0 / TILE; ty <= (y1 - 1) / TILE; ++ty) {
        for (int tx = x0 / TILE; tx <= (x1 - 1) / TILE; ++tx) {
            const int tile = ty * tiles_across_ + tx;
            if (!marked_[static_cast<std::size_t>(tile)]) {
                marked_[static_cast<std::size_t>(tile)] = 1;
                tiles_.push_back(tile);
            }
        }
    }
}

void MarkerLayerComposer::compose(const ReducedCurve& curve, const QColor& colour, int w, int h, int scale,
                                  MarkerSprites& sprites, MarkerLayer& layer) {
    resize(w * scale, h * scale);
    // What the layer held before goes; only its tiles need clearing.
    if (layer.image.width() != width_ || layer.image.height() != height_) {
        layer.image = QImage(width_, height_, QImage::Format_ARGB32_Premultiplied);
        layer.image.fill(Qt::transparent);
        layer.tiles.clear();
    }
    layer.image.setDevicePixelRatio(scale);
    uchar* const bits = layer.image.bits();
    const auto bytes_per_line = static_cast<std::size_t>(layer.image.bytesPerLine());
    const auto image_row = [&](int y) {
        return reinterpret_cast<QRgb*>(bits + static_cast<std::size_t>(y) * bytes_per_line);
    };
    const int side = 2 * MarkerSprites::ORIGIN * scale, length = MarkerSprites::coverage_row(scale);
    // The opacity of each stack height, looked up once per compose, and the rows of
    // its table that hold anything (the edge rows of a marker's window are empty).
    struct Stack {
        const Opacity* opacity = nullptr;
        int first = 0, end = 0;
    };
    std::vector<Stack> stacks(MarkerSprites::MAX_STACK + 1);
    for (const auto& m : curve.markers) {
        if (m.lone) continue;
        Stack& stack = stacks[static_cast<std::size_t>(std::clamp(m.count, 1, MarkerSprites::MAX_STACK))];
        if (!stack.opacity) {
            const auto& table = sprites.coverage(colour, m.count, scale);
            stack.opacity = table.data();
            const auto empty_row = [&](int r) {
                return std::all_of(table.begin() + r * length, table.begin() + (r + 1) * length,
                                   [](Opacity o) { return o == 0; });
            };
            stack.end = side;
            while (stack.first < stack.end && empty_row(stack.first)) ++stack.first;
            while (stack.end > stack.first && empty_row(stack.end - 1)) --stack.end;
        }
        const int left = (m.at.x() - MarkerSprites::ORIGIN) * scale;
        const int top = (m.at.y() - MarkerSprites::ORIGIN) * scale;
        const int x0 = std::max(left, 0), x1 = std::min(left + side, width_);
        const int y0 = std::max(top + stack.first, 0), y1 = std::min(top + stack.end, height_);
        if (x0 >= x1 || y0 >= y1) continue;
        mark(x0, x1, y0, y1);
        const Opacity* const opacity = stack.opacity + (y0 - top) * length;
        if (x0 == left && x1 - x0 == side)
            stamp_rows(row(y0) + x0, stride_, opacity, length, y1 - y0);
        else
            for (int y = y0; y < y1; ++y)
                stamp(row(y) + x0, opacity + (y - y0) * length + (x0 - left), x1 - x0);
    }
    for (const QRect& span : curve.spans) {
        const int x0 = std::max(span.left() * scale, 0), x1 = std::min((span.right() + 1) * scale, width_);
        const int y0 = std::max(span.top() * scale, 0), y1 = std::min((span.bottom() + 1) * scale, height_);
        if (x0 >= x1 || y0 >= y1) continue;
        mark(x0, x1, y0, y1);
        // Most spans are a column's: two pixels wide and many high, filled down each
        // column rather than with a fill call per row.
        if (x1 - x0 < y1 - y0) {
            for (int x = x0; x < x1; ++x)
                for (int y = y0; y < y1; ++y) row(y)[x] = OPAQUE;
        } else {
            for (int y = y0; y < y1; ++y) std::fill(row(y) + x0, row(y) + x1, OPAQUE);
        }
    }

    // The colour at each 8-bit opacity, as a translucent pen of it would blend.
    std::array<QRgb, 256> shades;
    for (int alpha = 0; alpha < 256; ++alpha)
        shades[static_cast<std::size_t>(alpha)] =
            qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), alpha));
    // Tiles that held something before and hold nothing now are cleared; the others
    // are written whole.
    const auto tile_rect = [&](int tile) {
        const int x0 = tile % tiles_across_ * TILE, y0 = tile / tiles_across_ * TILE;
        return QRect(QPoint(x0, y0),
                     QPoint(std::min(x0 + TILE, width_) - 1, std::min(y0 + TILE, height_) - 1));
    };
    for (const int tile : layer.tiles) {
        if (marked_[static_cast<std::size_t>(tile)]) continue;
        const QRect r = tile_rect(tile);
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::fill(image_row(y) + r.left(), image_row(y) + r.right() + 1, QRgb(0));
    }
    for (const int tile : tiles_) {
        const QRect r = tile_rect(tile);
        for (int y = r.top(); y <= r.bottom(); ++y) {
            Opacity* opacity = row(y);
            QRgb* out = image_row(y);
            for (int x = r.left(); x <= r.right(); ++x) {
                out[x] = shades[opacity[x] >> 8];
                opacity[x] = 0;
            }
        }
        marked_[static_cast<std::size_t>(tile)] = 0;
    }
    QRect area;
    for (const int tile : tiles_) area |= tile_rect(tile);
    // Out to whole logical pixels, so that the part drawn lands on whole device pixels.
    const auto down = [scale](int v) { return v - v % scale; };
    const auto up = [scale](int v) { return (v + scale - 1) / scale * scale; };
    layer.area = area.isEmpty() ? QRect()
                                : QRect(QPoint(down(area.left()), down(area.top())),
                                        QPoint(up(area.right() + 1) - 1, up(area.bottom() + 1) - 1));
    layer.tiles.swap(tiles_);
    tiles_.clear();
}

void MarkerLayer::draw(QPainter& painter) const {
    if (area.isEmpty()) return;
    const auto scale = image.devicePixelRatio();
    const QRectF target(area.left() / scale, area.top() / scale, area.width() / scale, area.height() / scale);
    // Composed for another device scale or offset, it is resampled; smoothly, so that
    // no row or column of the markers drops out.
    const QTransform device = painter.deviceTransform();
    const bool resampled = device.m11() != scale || device.dx() != std::floor(device.dx()) ||
                           device.dy() != std::floor(device.dy());
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, resampled);
    painter.drawImage(target, image, area);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

}  // namespace tuner
