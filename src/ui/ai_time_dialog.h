#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/map.h"
#include "history/record_time.h"

class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tuner {

class CurveChartWidget;

// What the span of a chosen window allows: the hint text and whether OK may be pressed.
struct SpanVerdict {
    std::string hint;
    bool ok_enabled;
};
// At least 5 minutes and at most 2 hours, with at least one record selected.
SpanVerdict judge_span(double span_seconds, std::size_t count);

// True when the record's time parses and lies in start..end, both ends included.
bool _in_range(const Map& item, const LocalDateTime& start, const LocalDateTime& end);

// Positions in `history` of the first record at or after `start` and of the last at
// or before `end`, skipping records whose time does not parse (they still count in
// the positions).
std::pair<std::optional<long long>, std::optional<long long>> highlight_indices(
    const std::vector<Map>& history, const LocalDateTime& start, const LocalDateTime& end);

// Lets the operator pick 5 minutes to 2 hours of the history on a preview chart
// before it goes to the tuning service. Works only on the list it was given.
class AiTimeDialog : public QDialog {
    Q_OBJECT
  public:
    AiTimeDialog(std::vector<Map> history, QWidget* parent);

    void _on_change();
    void _apply_shortcut(int minutes);
    void _on_y_range_change();
    void _on_accept();

    std::shared_ptr<const std::vector<Map>> history;
    std::vector<Map> selected_data;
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
};

}  // namespace tuner
