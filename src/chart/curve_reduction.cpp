#include "chart/curve_reduction.h"

#include <algorithm>
#include <optional>

#include "chart/pixel_clip.h"

namespace tuner {

namespace {

// A marker covers its centre -4..+3 px; a width-2 segment its ends ±2 px; one more
// pixel of antialiasing on top keeps the culling conservative.
constexpr int MARKER_REACH = 5;
constexpr int LINE_REACH = 3;

bool line_visible(const QLine& l, int w, int h) {
    return std::max(l.x1(), l.x2()) + LINE_REACH >= 0 && std::min(l.x1(), l.x2()) - LINE_REACH < w &&
           std::max(l.y1(), l.y2()) + LINE_REACH >= 0 && std::min(l.y1(), l.y2()) - LINE_REACH < h;
}

// The rows above and below the centre that the core covers in both columns of a span
// through the centre (window columns 4 and 5).
std::optional<std::pair<int, int>> span_core_reach(const MarkerShape& shape) {
    const auto covers = [&shape](int r) { return r >= 0 && r < 10 && (shape.core[r] >> 4 & 3) == 3; };
    if (!covers(5)) return std::nullopt;
    int top = 5, bottom = 5;
    while (covers(top - 1)) --top;
    while (covers(bottom + 1)) ++bottom;
    return std::make_pair(5 - top, bottom - 5);
}

}  // namespace

CurveReducer::CurveReducer(int w, int h, const MarkerShape* shape, ReducedCurve storage)
    : w_(w), h_(h), core_reach_(shape ? span_core_reach(*shape) : std::nullopt), out_(std::move(storage)) {
    out_.markers.clear();
    out_.spans.clear();
    out_.lines.clear();
    out_.points = 0;
}

// A point inside the column being collected joins it (add): a segment inside the
// column is vertical, and the column's span covers it.
void CurveReducer::add_elsewhere(const QPointF& p) {
    ++out_.points;
    flush();
    if (has_prev_) add_segment(prev_, p);
    if (within_px_limit(p)) {
        open_ = true;
        column_ = to_px(p.x());
        ys_.assign(1, to_px(p.y()));
    }
    prev_ = p;
    has_prev_ = true;
}

ReducedCurve CurveReducer::finish() {
    flush();
    return std::move(out_);
}

void CurveReducer::add_segment(const QPointF& a, const QPointF& b) {
    const auto line = px_segment(a, b);
    if (!line || !line_visible(*line, w_, h_)) return;
    if (line->x1() == line->x2() || line->y1() == line->y2())
        add_span(axis_segment_rect(*line));
    else
        out_.lines.push_back(*line);
}

void CurveReducer::add_span(const QRect& r) {
    const QRect visible = r.intersected(QRect(0, 0, w_, h_));
    if (!visible.isEmpty()) out_.spans.push_back(visible);
}

void CurveReducer::flush() {
    if (!open_) return;
    open_ = false;
    const auto [low, high] = std::minmax_element(ys_.begin(), ys_.end());
    low_ = *low;
    high_ = *high;
    count_rows();
    if (ys_.size() > 1 && !span_under_cores())
        add_span(axis_segment_rect(QLine(column_, low_, column_, high_)));
    if (column_ + MARKER_REACH < 0 || column_ - MARKER_REACH >= w_) return;
    // Markers come out top to bottom; their order within a column does not show, as
    // they share one colour.
    const bool lone = ys_.size() == 1;
    for (const auto& [row, count] : rows_)
        if (row + MARKER_REACH >= 0 && row - MARKER_REACH < h_)
            out_.markers.push_back({QPoint(column_, row), count, lone});
}

void CurveReducer::count_rows() {
    rows_.clear();
    constexpr int SMALL = 64;
    if (high_ - low_ < SMALL) {
        // Usually a column's samples lie within a few rows: count them in place.
        int counts[SMALL] = {};
        for (const int y : ys_) ++counts[y - low_];
        for (int r = 0; r <= high_ - low_; ++r)
            if (counts[r]) rows_.emplace_back(low_ + r, counts[r]);
        return;
    }
    std::sort(ys_.begin(), ys_.end());
    for (std::size_t i = 0; i < ys_.size();) {
        std::size_t j = i;
        while (j < ys_.size() && ys_[j] == ys_[i]) ++j;
        rows_.emplace_back(ys_[i], static_cast<int>(j - i));
        i = j;
    }
}

// The span runs from row low - 1 to high + 1; each marker covers its centre row from
// `up` rows above to `down` rows below, so sorted rows no further apart than
// up + down + 1 leave no gap. Markers culled off the widget only cover rows outside it.
bool CurveReducer::span_under_cores() const {
    if (!core_reach_) return false;
    const auto [up, down] = *core_reach_;
    if (up < 1 || down < 1) return false;
    for (std::size_t i = 1; i < rows_.size(); ++i)
        if (rows_[i].first - rows_[i - 1].first > up + down + 1) return false;
    return true;
}

ReducedCurve reduce_curve(const std::vector<QPointF>& points, int w, int h, const MarkerShape* shape) {
    CurveReducer reducer(w, h, shape);
    for (const QPointF& p : points) reducer.add(p);
    return reducer.finish();
}

QRect axis_segment_rect(const QLine& line) {
    const int left = std::min(line.x1(), line.x2()), right = std::max(line.x1(), line.x2());
    const int top = std::min(line.y1(), line.y2()), bottom = std::max(line.y1(), line.y2());
    return QRect(left - 1, top - 1, right - left + 2, bottom - top + 2);
}

}  // namespace tuner
