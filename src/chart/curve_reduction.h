#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QLine>
#include <QPoint>
#include <QPointF>
#include <QRect>

#include "chart/pixel_clip.h"

namespace tuner {

// What one curve leaves visible in a w x h widget, reduced to a few primitives per
// pixel column. Samples that truncate to the same column form a chain of vertical
// segments whose union is one span; samples on the same pixel give one marker stacked
// by their count; everything wholly outside the widget is dropped. Drawn as markers
// first, then spans and lines, in the curve's colour, it gives the pixels of drawing
// every marker and segment one by one, except for the antialiased edges of stacked
// markers, which a pre-rendered stack only approximates.
struct ReducedCurve {
    struct Marker {
        QPoint at;  // centre, truncated
        int count;  // samples on that pixel
        bool lone;  // the only sample of its column: drawn exactly as a per-sample paint would
    };
    std::vector<Marker> markers;  // in column order
    // Axis-aligned segments of pen width 2 as the rectangles they cover, clipped to the widget.
    std::vector<QRect> spans;
    // Sloped segments between columns, endpoints truncated, in curve order.
    std::vector<QLine> lines;
    // Points of the curve, visible or not.
    std::size_t points = 0;
};

// The pixels one marker leaves in solid curve colour whatever lay beneath (its core),
// as rows of a 10 x 10 window: bit c of row r is the pixel (x - 5 + c, y - 5 + r) for
// a marker centred at (x, y).
struct MarkerShape {
    std::array<std::uint16_t, 10> core{};
};

// Builds a ReducedCurve from a curve's points fed in index order (columns never
// decrease), all finite. Given the markers' shape, a column's span is left out where
// the cores of that column's markers (drawn before it, in the same solid colour)
// already cover it.
class CurveReducer {
  public:
    // `storage`, the result of an earlier reduction, is emptied and filled anew: its
    // vectors keep their capacity, so a repaint allocates (and faults in) nothing.
    CurveReducer(int w, int h, const MarkerShape* shape = nullptr, ReducedCurve storage = {});
    // Inline for the common case, a point in the column being collected: a day of
    // samples crowds dozens onto every column.
    void add(const QPointF& p) {
        if (open_ && within_px_limit(p)) {
            // Within the limit, truncating needs no clamp.
            const int x = static_cast<int>(p.x());
            if (x == column_) {
                ++out_.points;
                ys_.push_back(static_cast<int>(p.y()));
                prev_ = p;
                return;
            }
        }
        add_elsewhere(p);
    }
    ReducedCurve finish();

  private:
    void add_elsewhere(const QPointF& p);
    void add_segment(const QPointF& a, const QPointF& b);
    void add_span(const QRect& r);
    void flush();
    void count_rows();
    bool span_under_cores() const;

    int w_, h_;
    // Rows above and below a marker centre that its core covers across a span's two
    // columns; none when unknown.
    std::optional<std::pair<int, int>> core_reach_;
    ReducedCurve out_;
    bool open_ = false;                      // a column group is being collected
    int column_ = 0, low_ = 0, high_ = 0;    // the column, and its rows' range once it is complete
    std::vector<int> ys_;                    // rows of the group's samples
    std::vector<std::pair<int, int>> rows_;  // the group's distinct rows, ascending, with their sample counts
    bool has_prev_ = false;
    QPointF prev_;
};

ReducedCurve reduce_curve(const std::vector<QPointF>& points, int w, int h,
                          const MarkerShape* shape = nullptr);

// The pixels a pen of width 2 with square caps covers along an axis-aligned segment.
QRect axis_segment_rect(const QLine& line);

}  // namespace tuner
