#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

#include <QLine>
#include <QPointF>

namespace tuner {

// Pixel coordinates are truncated toward zero before they reach the painter. A deep
// zoom maps far samples to millions of pixels, past what an int holds; anything
// beyond this bound is far outside any widget and is clamped or clipped to it.
inline constexpr double PX_LIMIT = 4194304.0;  // 2^22

// v truncated toward zero, clamped into ±PX_LIMIT first. v must not be NaN.
inline int to_px(double v) { return static_cast<int>(std::clamp(v, -PX_LIMIT, PX_LIMIT)); }

// True when both coordinates are finite and within ±PX_LIMIT.
inline bool within_px_limit(const QPointF& p) {
    return std::abs(p.x()) <= PX_LIMIT && std::abs(p.y()) <= PX_LIMIT;
}

// The segment a-b with truncated endpoints. An endpoint beyond the limit is first
// moved along the segment onto the limit square, so the visible part keeps its
// slope; none when the segment misses that square (or spans more than a double
// holds). Both points must be finite.
std::optional<QLine> px_segment(const QPointF& a, const QPointF& b);

}  // namespace tuner
