#pragma once

#include <cstddef>
#include <vector>

#include "base/map.h"
#include "chart/chart_samples.h"

namespace tuner {

// The points a chart shows, which never change once handed over. A chart reads
// all of them converted once (for painting and the auto range) and single points
// as maps (the hover read-out, the time labels), so a long history need not be
// held as maps.
class ChartPoints {
  public:
    virtual ~ChartPoints() = default;
    virtual std::size_t size() const = 0;
    // Point i (< size()) as a chart point map.
    virtual Map point(std::size_t i) const = 0;
    // All points converted as convert_samples does; the chart calls it once.
    virtual ChartSamples convert() const = 0;
};

// Points held as a list of maps.
class ChartPointList final : public ChartPoints {
  public:
    explicit ChartPointList(std::vector<Map> points) : points_(std::move(points)) {}
    std::size_t size() const override { return points_.size(); }
    Map point(std::size_t i) const override { return points_[i]; }
    ChartSamples convert() const override { return convert_samples(points_); }

  private:
    const std::vector<Map> points_;
};

}  // namespace tuner
