#include "chart/pixel_clip.h"

#include <algorithm>
#include <cmath>

namespace tuner {

std::optional<QLine> px_segment(const QPointF& a, const QPointF& b) {
    if (within_px_limit(a) && within_px_limit(b))
        return QLine(to_px(a.x()), to_px(a.y()), to_px(b.x()), to_px(b.y()));
    // Liang-Barsky: keep the parameter interval [t0, t1] of a + t (b - a) inside the square.
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    // A span beyond the double range only arises from absurd values; it is left out.
    if (!std::isfinite(dx) || !std::isfinite(dy)) return std::nullopt;
    double t0 = 0.0, t1 = 1.0;
    const auto edge = [&](double p, double q) {
        if (p == 0.0) return q >= 0.0;
        const double t = q / p;
        if (p < 0.0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    if (!edge(-dx, a.x() + PX_LIMIT) || !edge(dx, PX_LIMIT - a.x()) || !edge(-dy, a.y() + PX_LIMIT) ||
        !edge(dy, PX_LIMIT - a.y()))
        return std::nullopt;
    return QLine(to_px(a.x() + t0 * dx), to_px(a.y() + t0 * dy), to_px(a.x() + t1 * dx),
                 to_px(a.y() + t1 * dy));
}

}  // namespace tuner
