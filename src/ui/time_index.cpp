/*
 * Answers questions about windows of time from parallel arrays built once in the constructor.
 * Entry k of each array belongs to the k-th record in time order, and positions_ leads back to
 * file order. select() yields a half-open range of k, which positions() turns into file positions.
 * The running minimum and maximum serve the two highlight ends, because time order and file order
 * differ once the clock was set back.
 */
#include "ui/time_index.h"

#include <algorithm>
#include <utility>

namespace tuner {

TimeIndex::TimeIndex(const std::vector<std::optional<LocalDateTime>>& times) {
    std::vector<std::pair<std::int64_t, std::size_t>> order;
    order.reserve(times.size());
    for (std::size_t i = 0; i < times.size(); ++i)
        if (times[i]) order.emplace_back(times[i]->wall_seconds(), i);
    // A history is written in time order unless the clock was set back.
    if (!std::is_sorted(order.begin(), order.end())) std::sort(order.begin(), order.end());

    seconds_.reserve(order.size());
    positions_.reserve(order.size());
    for (const auto& [seconds, position] : order) {
        seconds_.push_back(seconds);
        positions_.push_back(position);
    }
    suffix_min_.resize(order.size());
    prefix_max_.resize(order.size());
    // For positions_ {0, 2, 1} this gives prefix_max_ {0, 2, 2}, and the loop below gives
    // suffix_min_ {0, 1, 1}.
    for (std::size_t k = 0; k < order.size(); ++k)
        prefix_max_[k] = k == 0 ? positions_[k] : std::max(prefix_max_[k - 1], positions_[k]);
    // The test comes before the decrement, so the unsigned k ends the loop at 0 and an empty index
    // never enters it.
    for (std::size_t k = order.size(); k-- > 0;)
        suffix_min_[k] = k + 1 == order.size() ? positions_[k] : std::min(suffix_min_[k + 1], positions_[k]);
}

std::optional<LocalDateTime> TimeIndex::earliest() const {
    if (seconds_.empty()) return std::nullopt;
    return LocalDateTime::from_wall_seconds(seconds_.front());
}

std::optional<LocalDateTime> TimeIndex::latest() const {
    if (seconds_.empty()) return std::nullopt;
    return LocalDateTime::from_wall_seconds(seconds_.back());
}

TimeIndex::Selection TimeIndex::select(const LocalDateTime& start, const LocalDateTime& end) const {
    // With seconds 10, 20, 20, 30 a window from 20 to 20 gives b = 1 and e = 3, both ties
    // included.
    const auto begin = std::lower_bound(seconds_.begin(), seconds_.end(), start.wall_seconds());
    const auto stop = std::upper_bound(seconds_.begin(), seconds_.end(), end.wall_seconds());
    const auto b = static_cast<std::size_t>(begin - seconds_.begin());
    const auto e = static_cast<std::size_t>(stop - seconds_.begin());
    // A window from 30 to 10 would give b = 3 and e = 1; raising the end to 3 keeps count() from
    // wrapping around.
    return {b, std::max(b, e)};
}

std::vector<std::size_t> TimeIndex::positions(const Selection& selection) const {
    // The selection must come from this index, as its bounds are not checked here.
    std::vector<std::size_t> out(positions_.begin() + static_cast<std::ptrdiff_t>(selection.begin),
                                 positions_.begin() + static_cast<std::ptrdiff_t>(selection.end));
    if (!std::is_sorted(out.begin(), out.end())) std::sort(out.begin(), out.end());
    return out;
}

std::optional<long long> TimeIndex::first_at_or_after(const LocalDateTime& start) const {
    const auto k = static_cast<std::size_t>(
        std::lower_bound(seconds_.begin(), seconds_.end(), start.wall_seconds()) - seconds_.begin());
    if (k == seconds_.size()) return std::nullopt;
    // Entries from k on all lie at or after `start`, so the smallest position among them is the
    // first in the file.
    return static_cast<long long>(suffix_min_[k]);
}

std::optional<long long> TimeIndex::last_at_or_before(const LocalDateTime& end) const {
    const auto k = static_cast<std::size_t>(
        std::upper_bound(seconds_.begin(), seconds_.end(), end.wall_seconds()) - seconds_.begin());
    if (k == 0) return std::nullopt;
    return static_cast<long long>(prefix_max_[k - 1]);
}

}  // namespace tuner
