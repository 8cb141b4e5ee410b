#pragma once

#include <cstddef>
#include <memory>

#include "chart/chart_points.h"
#include "history/history_day.h"

namespace tuner {

// A history as the preview chart's points: each point is its record. The conversion
// reads the members decoded when the file was read, and makes the record itself
// only where a member is in another form than the program writes.
class HistoryPoints final : public ChartPoints {
  public:
    explicit HistoryPoints(std::shared_ptr<const HistoryDay> day) : day_(std::move(day)) {}
    std::size_t size() const override { return day_->size(); }
    Map point(std::size_t i) const override { return day_->record(i); }
    ChartSamples convert() const override;

  private:
    const std::shared_ptr<const HistoryDay> day_;
};

}  // namespace tuner
