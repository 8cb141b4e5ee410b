#include "chart/device_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tuner {

namespace {

// A coordinate's device pixel and its place within it, where a place within a
// millionth of the next pixel counts as that pixel: 0.1 * 3 should not fall short.
std::pair<int, double> split(double device) {
    double pixel = std::floor(device);
    double phase = device - pixel;
    if (phase > 1.0 - 1e-6) {
        pixel += 1.0;
        phase = 0.0;
    }
    return {static_cast<int>(pixel), phase};
}

}  // namespace

std::optional<DevicePlacement> device_placement(const QTransform& device) {
    if (device.type() > QTransform::TxScale) return std::nullopt;
    const double s = device.m11();
    if (std::abs(device.m22() - s) > 1e-9 * s || s < 0.125 || s > 8.0) return std::nullopt;
    if (std::abs(device.dx()) > 1e7 || std::abs(device.dy()) > 1e7) return std::nullopt;
    const auto [x, fx] = split(device.dx());
    const auto [y, fy] = split(device.dy());
    return DevicePlacement{DeviceGrid{s, QPointF(fx, fy)}, QPoint(x, y)};
}

QSize device_size(const DeviceGrid& grid, int w, int h) {
    const QPointF end = grid.map(QPointF(w, h));
    return QSize(static_cast<int>(std::ceil(end.x() - 1e-6)), static_cast<int>(std::ceil(end.y() - 1e-6)));
}

QuarterPixel quarter_pixel(const DeviceGrid& grid, QPoint p) {
    // Rounded to the nearest quarter (halves up) by truncating a positive number: a
    // few additions where a compose of a day of markers calls it for each.
    constexpr double LIMIT = 1 << 26, BIAS = 1 << 28;  // BIAS a whole number of quarters
    const auto quarters = [&](double device, int& pixel) {
        const auto biased =
            static_cast<std::int64_t>(std::clamp(device, -LIMIT, LIMIT) * 4.0 + 0.5 + BIAS * 4.0);
        pixel = static_cast<int>(biased / 4 - static_cast<std::int64_t>(BIAS));
        return static_cast<int>(biased % 4);
    };
    const QPointF device = grid.map(QPointF(p));
    QuarterPixel at;
    int x = 0, y = 0;
    at.qx = quarters(device.x(), x);
    at.qy = quarters(device.y(), y);
    at.pixel = QPoint(x, y);
    return at;
}

}  // namespace tuner
