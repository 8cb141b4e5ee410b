#pragma once

#include <cstddef>
#include <vector>

namespace tuner {

// The most points a curve of the answer's pictures has.
inline constexpr std::size_t MAX_PICTURE_POINTS = 600;

// The points a picture keeps of curves that share their times: at most `max_points` of
// the `size` indices, the first and the last among them, and of every stretch of
// indices its first and where each curve is lowest and highest there, so that no peak
// or dip is lost however finely the curves were computed. The stretches are as short as
// that allows. All of them where there are no more than `max_points`; the ends alone
// where `max_points` is less than a stretch needs (2 + 2 x curves).
std::vector<std::size_t> picture_points(const std::vector<const std::vector<double>*>& curves,
                                        std::size_t size, std::size_t max_points);

// The values of `curve` at `points`.
std::vector<double> at_points(const std::vector<double>& curve, const std::vector<std::size_t>& points);

}  // namespace tuner
