#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/map.h"

namespace tuner {

// A member of a chart point read as a number for the chart: `_num` of the value, but
// a non-finite number (the texts inf and nan) counts as no value, so it never becomes
// a pixel coordinate, a scale bound or a legend value. None when the point is not a
// map or lacks the key.
std::optional<double> chart_number(const Map& point, const char* key);

// A member shown as text: a text as it stands, a number in its JSON form (45, 25.3),
// true/false; absent, null, lists and maps give the empty text.
std::string point_text(const Map& point, const char* key);

// The text with every trailing "%" removed.
std::string_view strip_percent(std::string_view text);

// MV as the painting and the legend read it: the text without its trailing "%"s,
// not trimmed, then read as a number (finite only).
std::optional<double> paint_mv(const Map& point);
// The same for a point whose MV is the text `mv_text`.
std::optional<double> paint_mv_text(std::string_view mv_text);

// The chart points converted once for painting and for the auto range. A sample
// without a value of a curve holds NaN there; every other entry is finite.
struct ChartSamples {
    // Distinct for every conversion (never 0), so caches can tell data apart; 0 for
    // samples put together by hand, which nothing caches.
    std::uint64_t id = 0;
    std::vector<double> pv, sv, mv;
    // Smallest and largest PV/SV value over all samples; none when there is none.
    std::optional<double> temp_low, temp_high;

    std::size_t size() const { return pv.size(); }
};

// Converts points one at a time, in index order.
class ChartSamplesBuilder {
  public:
    explicit ChartSamplesBuilder(std::size_t expected_points);
    void add(const Map& point);
    // A point whose PV and SV are JSON numbers (or absent) and whose MV is a text (or
    // absent), given by those values: the same reading as of the point itself.
    void add_usual(std::optional<double> pv, std::optional<double> sv,
                   std::optional<std::string_view> mv_text);
    ChartSamples finish();

  private:
    void add_values(std::optional<double> pv, std::optional<double> sv, std::optional<double> mv);
    double collect(std::optional<double> temperature);

    ChartSamples s_;
};

ChartSamples convert_samples(const std::vector<Map>& points);

// The auto temperature range: the PV/SV extremes, 0..100 when there are none,
// at least 1 wide, padded by a tenth of the span on both sides.
std::pair<double, double> auto_temp_range(const ChartSamples& samples);
// The same from the extremes themselves.
std::pair<double, double> padded_range(std::optional<double> low, std::optional<double> high);

}  // namespace tuner
