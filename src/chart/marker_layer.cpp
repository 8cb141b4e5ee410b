#include "chart/marker_layer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "chart/vector_state.h"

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

// The rows of a marker lying wholly inside the layer, `columns` values of each (a
// multiple of 8, so that they fill whole vector registers; the padding's zero opacity
// changes nothing) from rows of `length` values. The loop that composing a day of
// samples spends its time in, so it goes eight pixels at a time where the processor can.
void stamp_rows(Opacity* out, std::size_t stride, const Opacity* opacity, int length, int columns, int rows) {
    for (int r = 0; r < rows; ++r, out += stride, opacity += length) {
#if defined(__SSE2__) || defined(_M_X64)
        for (int i = 0; i < columns; i += 8) {
            auto* at = reinterpret_cast<__m128i*>(out + i);
            const __m128i below = _mm_loadu_si128(at);
            const __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i*>(opacity + i));
            const __m128i rest = _mm_xor_si128(below, _mm_set1_epi16(-1));  // OPAQUE - below
            _mm_storeu_si128(at, _mm_add_epi16(below, _mm_mulhi_epu16(rest, above)));
        }
#else
        stamp(out, opacity, columns);
#endif
    }
}

// The share of device pixel p (p..p+1) that the interval from..to covers.
inline double share(double from, double to, int p) {
    return std::clamp(std::min(to, p + 1.0) - std::max(from, static_cast<double>(p)), 0.0, 1.0);
}

// A share of a pixel as an opacity.
inline Opacity opacity_of(double share) { return static_cast<Opacity>(share * OPAQUE + 0.5); }

// x times a / 255 on each 8-bit channel, rounded as Qt's raster engine does.
inline QRgb byte_mul(QRgb x, std::uint32_t a) {
    std::uint32_t t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

#if defined(__SSE2__) || defined(_M_X64)
// byte_mul on four pixels at once, each by its own 8-bit factor.
inline __m128i byte_mul4(__m128i pixels, __m128i factors) {
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(0x80);
    const auto mul = [&](__m128i x, __m128i a) {
        const __m128i t = _mm_mullo_epi16(x, a);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
    };
    // Each pixel's factor (the low four bytes of `factors`) in all four of its
    // 16-bit channels.
    const __m128i a16 = _mm_unpacklo_epi8(factors, zero);         // a0 a1 a2 a3 as 16-bit
    const __m128i pairs = _mm_unpacklo_epi16(a16, a16);           // a0 a0 a1 a1 a2 a2 a3 a3
    const __m128i lo_factors = _mm_unpacklo_epi32(pairs, pairs);  // a0 x4, a1 x4
    const __m128i hi_factors = _mm_unpackhi_epi32(pairs, pairs);  // a2 x4, a3 x4
    return _mm_packus_epi16(mul(_mm_unpacklo_epi8(pixels, zero), lo_factors),
                            mul(_mm_unpackhi_epi8(pixels, zero), hi_factors));
}
#endif

}  // namespace

void MarkerLayer::blend(QImage& image, const QColor& colour) const {
    // The colour at each 8-bit opacity, premultiplied.
    std::array<QRgb, 256> shades;
    for (int alpha = 0; alpha < 256; ++alpha)
        shades[static_cast<std::size_t>(alpha)] =
            qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), alpha));
    uchar* const bits = image.bits();
    const auto bytes_per_line = static_cast<std::size_t>(image.bytesPerLine());
    const int width = image.width(), height = image.height();
    const std::uint8_t* tile_opacity = opacity.data();
    for (const QPoint& tile : tiles) {
        const int columns = std::min(TILE, width - tile.x());
        for (int r = 0; r < TILE && tile.y() + r < height; ++r) {
            auto* out =
                reinterpret_cast<QRgb*>(bits + static_cast<std::size_t>(tile.y() + r) * bytes_per_line) +
                tile.x();
            const std::uint8_t* in = tile_opacity + r * TILE;
            // Source over, as the raster engine blends a premultiplied colour:
            // shade + dst (255 - a) / 255, which leaves dst as it is where a is 0.
            int c = 0;
#if defined(__SSE2__) || defined(_M_X64)
            for (; c + 4 <= columns; c += 4) {
                std::uint32_t four;
                std::memcpy(&four, in + c, 4);
                if (!four) continue;
                auto* at = reinterpret_cast<__m128i*>(out + c);
                if (four == 0xFFFFFFFF) {  // inside a curve
                    _mm_storeu_si128(at, _mm_set1_epi32(static_cast<int>(shades[255])));
                    continue;
                }
                const __m128i src =
                    _mm_set_epi32(static_cast<int>(shades[in[c + 3]]), static_cast<int>(shades[in[c + 2]]),
                                  static_cast<int>(shades[in[c + 1]]), static_cast<int>(shades[in[c]]));
                const __m128i rest =
                    _mm_xor_si128(_mm_cvtsi32_si128(static_cast<int>(four)), _mm_set1_epi8(-1));
                _mm_storeu_si128(at, _mm_add_epi32(src, byte_mul4(_mm_loadu_si128(at), rest)));
            }
#endif
            for (; c < columns; ++c) {
                const std::uint32_t a = in[c];
                if (a != 0) out[c] = shades[a] + byte_mul(out[c], 255 - a);
            }
        }
        tile_opacity += TILE * TILE;
    }
}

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

void MarkerLayerComposer::add_markers(const ReducedCurve& curve, const DeviceGrid& grid,
                                      MarkerSprites& sprites) {
    // The opacity of each stack height at each quarter-pixel offset, looked up once
    // per compose.
    std::vector<const MarkerSprites::Coverage*> stacks((MarkerSprites::MAX_STACK + 1) * 16, nullptr);
    const QPoint to_corner(MarkerSprites::ORIGIN, MarkerSprites::ORIGIN);
    for (const auto& m : curve.markers) {
        if (m.lone) continue;
        const QuarterPixel at = quarter_pixel(grid, m.at - to_corner);
        const int count = std::clamp(m.count, 1, MarkerSprites::MAX_STACK);
        const auto*& stack = stacks[static_cast<std::size_t>(count * 16 + at.qy * 4 + at.qx)];
        if (!stack) stack = &sprites.coverage(count, grid.scale, at.qx, at.qy);
        const int left = at.pixel.x(), top = at.pixel.y(), side = stack->side, length = stack->row;
        const int x0 = std::max(left, 0), x1 = std::min(left + side, width_);
        const int y0 = std::max(top + stack->first, 0), y1 = std::min(top + stack->end, height_);
        if (x0 >= x1 || y0 >= y1) continue;
        mark(x0, x1, y0, y1);
        const Opacity* const opacity = stack->opacity.data() + (y0 - top) * length;
        if (x0 == left && x1 - x0 == side)
            stamp_rows(row(y0) + x0 + stack->left, stride_, opacity + stack->left, length, stack->columns,
                       y1 - y0);
        else
            for (int y = y0; y < y1; ++y)
                stamp(row(y) + x0, opacity + (y - y0) * length + (x0 - left), x1 - x0);
    }
}

void MarkerLayerComposer::add_span(const QRect& span, const DeviceGrid& grid) {
    const QPointF from = grid.map(QPointF(span.topLeft()));
    const QPointF to = grid.map(QPointF(span.bottomRight() + QPoint(1, 1)));
    const int x0 = std::max(static_cast<int>(std::floor(from.x())), 0);
    const int x1 = std::min(static_cast<int>(std::ceil(to.x())), width_);
    const int y0 = std::max(static_cast<int>(std::floor(from.y())), 0);
    const int y1 = std::min(static_cast<int>(std::ceil(to.y())), height_);
    if (x0 >= x1 || y0 >= y1) return;
    mark(x0, x1, y0, y1);
    // Inside, the span is opaque; its edge rows and columns may lie on device pixels
    // it covers only in part.
    const double top = share(from.y(), to.y(), y0), bottom = share(from.y(), to.y(), y1 - 1);
    const double left = share(from.x(), to.x(), x0), right = share(from.x(), to.x(), x1 - 1);
    if (top == 1.0 && bottom == 1.0 && left == 1.0 && right == 1.0) {
        // Most spans are a column's: a few pixels wide and many high, filled down each
        // column rather than with a fill call per row.
        if (x1 - x0 < y1 - y0) {
            for (int x = x0; x < x1; ++x)
                for (int y = y0; y < y1; ++y) row(y)[x] = OPAQUE;
        } else {
            for (int y = y0; y < y1; ++y) std::fill(row(y) + x0, row(y) + x1, OPAQUE);
        }
        return;
    }
    const auto cover = [](Opacity& o, Opacity c) { o = c == OPAQUE ? OPAQUE : over(o, c); };
    for (int y = y0; y < y1; ++y) {
        const double down = y == y0 ? top : y == y1 - 1 ? bottom : 1.0;
        Opacity* out = row(y);
        cover(out[x0], opacity_of(down * left));
        if (x1 - x0 == 1) continue;
        const Opacity inside = opacity_of(down);
        for (int x = x0 + 1; x < x1 - 1; ++x) cover(out[x], inside);
        cover(out[x1 - 1], opacity_of(down * right));
    }
}

void MarkerLayerComposer::compose(const ReducedCurve& curve, int w, int h, const DeviceGrid& grid,
                                  MarkerSprites& sprites, MarkerLayer& layer) {
    const QSize size = device_size(grid, w, h);
    resize(size.width(), size.height());
    clear_upper_vector_state();  // the sprites are drawn by Qt
    add_markers(curve, grid, sprites);
    for (const QRect& span : curve.spans) add_span(span, grid);

    // The marked tiles move into the layer, as 8-bit opacity, and are cleared here.
    layer.tiles.clear();
    layer.opacity.assign(tiles_.size() * TILE * TILE, 0);
    std::uint8_t* out = layer.opacity.data();
    for (const int tile : tiles_) {
        const int x0 = tile % tiles_across_ * TILE, y0 = tile / tiles_across_ * TILE;
        layer.tiles.emplace_back(x0, y0);
        const int columns = std::min(TILE, width_ - x0);
        for (int r = 0; r < TILE && y0 + r < height_; ++r) {
            Opacity* in = row(y0 + r) + x0;
            for (int c = 0; c < columns; ++c) {
                out[r * TILE + c] = static_cast<std::uint8_t>(in[c] >> 8);
                in[c] = 0;
            }
        }
        out += TILE * TILE;
        marked_[static_cast<std::size_t>(tile)] = 0;
    }
    tiles_.clear();
}

}  // namespace tuner
