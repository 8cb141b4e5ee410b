#pragma once

#include <QObject>
#include <QString>

#include <optional>

#include "instrument/line_stats.h"
#include "instrument/open_failure.h"

class QLabel;

namespace tuner {

// The line's figures as a short table (rich text): requests, good replies,
// time-outs, bad frames, exception replies, port faults, and the last and median
// round trip in milliseconds with one decimal ("-" before the first reply); above
// them, when the last open of a port failed, why: "串口 COM5 无法打开：被其他程序占用".
QString line_stats_tooltip(const LineStats& stats, const std::optional<OpenFailure>& open_failure = {});

// Gives `label` the tooltip of line_counter's figures and last_open_failure as they
// are each time the tooltip is asked for. A child of the label; the label's own
// texts are untouched.
class LineStatsTip : public QObject {
    Q_OBJECT
  public:
    explicit LineStatsTip(QLabel* label);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLabel* label_;
};

}  // namespace tuner
