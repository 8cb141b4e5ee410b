#pragma once

#include <optional>

#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QTransform>

namespace tuner {

// How a paint device lays the chart's logical pixels over its own: the device pixel
// of logical point p is scale * p + phase, counted from the device pixel that holds
// the chart's origin. Qt scales a widget by 1.25 at 125 % display scaling, and a child
// widget at an odd position of a window at 150 % begins halfway into a device pixel.
struct DeviceGrid {
    double scale = 1.0;  // device pixels per logical pixel, on both axes
    QPointF phase;       // where the logical origin lies within its device pixel: 0 <= x, y < 1

    QPointF map(const QPointF& p) const { return p * scale + phase; }
    bool operator==(const DeviceGrid& o) const { return scale == o.scale && phase == o.phase; }
};

// A painter's device transform as a grid, and the device pixel holding the logical
// origin. None where logical pixels are not squares on the device grid (rotation,
// shear, unequal axes, a mirror) or where the scale lies outside 1/8 to 8.
struct DevicePlacement {
    DeviceGrid grid;
    QPoint origin;
};
std::optional<DevicePlacement> device_placement(const QTransform& device);

// Device pixels that a w x h chart (logical pixels) on `grid` touches, from its
// origin pixel on.
QSize device_size(const DeviceGrid& grid, int w, int h);

// Where an image made for one position stands in for drawing at another: at a
// device pixel and a quarter of a pixel within it, on each axis.
struct QuarterPixel {
    QPoint pixel;
    int qx, qy;  // 0..3
};
// The device position of logical point p, its phase rounded to a quarter pixel. At
// 100 to 200 % in steps of 25, with the chart on a whole logical pixel of its window,
// every whole logical pixel lies on a whole quarter, so nothing is rounded there.
QuarterPixel quarter_pixel(const DeviceGrid& grid, QPoint p);

}  // namespace tuner
