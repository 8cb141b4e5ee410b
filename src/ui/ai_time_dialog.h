#pragma once

#include <QDateTime>
#include <QDialog>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/map.h"
#include "history/history_day.h"
#include "history/record_time.h"
#include "ui/time_index.h"

class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tuner {

class ChartPoints;
class CurveChartWidget;

// What the span of a chosen window allows: the hint text and whether OK may be pressed.
struct SpanVerdict {
    std::string hint;
    bool ok_enabled;
};
// At least 5 minutes and at most 2 hours, with at least one record selected.
SpanVerdict judge_span(double span_seconds, std::size_t count);

// Lets the operator pick 5 minutes to 2 hours of the history on a preview chart
// before it goes to the tuning service. Works only on the list it was given.
class AiTimeDialog : public QDialog {
    Q_OBJECT
  public:
    AiTimeDialog(HistoryDay history, QWidget* parent);

    void _on_change();
    void _apply_shortcut(int minutes);
    void _on_y_range_change();
    void _on_accept();

    // The records of `history` inside the chosen window, in file order: made from
    // the selection of the last recomputation each time they are asked for.
    std::vector<Map> selected_data() const;

    const std::shared_ptr<const HistoryDay> history;
    // Record times, parsed once; the selection of the last recomputation in it.
    const TimeIndex times;
    TimeIndex::Selection selection;
    LocalDateTime first_dt;
    LocalDateTime last_dt;
    QDateTimeEdit* start_edit;
    QDateTimeEdit* end_edit;
    QLineEdit* ymin_edit;
    QLineEdit* ymax_edit;
    QLabel* hint;
    CurveChartWidget* chart;
    QPushButton* zoom_in_btn;
    QPushButton* zoom_out_btn;
    QPushButton* ok_btn;

  private:
    // The history as the preview's points, converted once per dialog.
    std::shared_ptr<const ChartPoints> points_;
    // The pickers' values of the last recomputation.
    std::pair<QDateTime, QDateTime> computed_for_;
};

}  // namespace tuner
