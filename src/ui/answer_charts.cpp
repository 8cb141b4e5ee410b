#include "ui/answer_charts.h"

#include <cmath>

#include <QHBoxLayout>
#include <QWidget>

#include "base/numbers.h"
#include "chart/chart_style.h"
#include "chart/trace_chart_widget.h"

namespace tuner {
namespace {

using namespace chart_colours;

// One decimal, none where it is whole.
QString short_number(double v) {
    const double tenths = std::round(v * 10.0) / 10.0;
    return QString::fromStdString(format_fixed(tenths, tenths == std::round(tenths) ? 0 : 1));
}

// The overshoot and settling time of the settings that a box is about.
QString figures_text(const SettingsPicture& s) {
    const QString overshoot = QStringLiteral("超调 %1%").arg(short_number(100.0 * s.overshoot));
    if (!s.settling_time) return overshoot + QStringLiteral("，未稳定");
    return overshoot + QStringLiteral("，调节时间 ") + duration_text(*s.settling_time);
}

// A settings' band and PV, and its legend entry; the legend lists the settings the box
// is about first, where it has room for little, while they are drawn last, over the others.
void add_settings(TraceChart& chart, const SettingsPicture& s, const QString& name, const QColor& colour,
                  bool first) {
    chart.bands.insert(first ? chart.bands.end() : chart.bands.begin(), TraceBand{s.low, s.high, colour});
    chart.lines.insert(first ? chart.lines.end() : chart.lines.begin(), TraceLine{s.pv, colour, 2});
    chart.legend.push_back({name, colour});
}

}  // namespace

QString duration_text(double seconds) {
    if (seconds < 120.0) return QStringLiteral("%1 秒").arg(short_number(seconds));
    if (seconds < 7200.0) return QStringLiteral("%1 分钟").arg(short_number(seconds / 60.0));
    return QStringLiteral("%1 小时").arg(short_number(seconds / 3600.0));
}

TraceChart window_chart(const WindowFitPicture& window) {
    TraceChart chart;
    chart.t = window.t;
    chart.bands.push_back({window.low, window.high, MODEL});
    // The records thin over the broader model: where the model explains them, a line of
    // records edged in the model's colour; where it does not, the two apart.
    chart.lines.push_back({window.model, MODEL, 2});
    chart.lines.push_back({window.pv, PV, 1});
    chart.legend = {{QStringLiteral("实测PV"), PV}, {QStringLiteral("模型PV"), MODEL}};
    chart.end_label = duration_text(window.t.back() - window.t.front());
    return chart;
}

TraceChart prediction_chart(const PredictionPicture& prediction, AnswerBoxKind kind) {
    TraceChart chart;
    chart.t = prediction.t;
    chart.mark_at = prediction.load_at;
    chart.end_label = duration_text(prediction.t.back() - prediction.t.front());
    if (kind == AnswerBoxKind::recommendation) {
        add_settings(chart, prediction.recommended, QStringLiteral("推荐参数"), SECOND_SETTINGS, true);
        if (prediction.current)
            add_settings(chart, *prediction.current, QStringLiteral("当前参数"), FIRST_SETTINGS, false);
        chart.note_colour = SECOND_SETTINGS;
    } else {
        add_settings(chart, prediction.recommended, QStringLiteral("当前参数"), FIRST_SETTINGS, true);
        chart.note_colour = FIRST_SETTINGS;
    }
    chart.note = figures_text(prediction.recommended);
    // SV under the settings' curves, thin: where a response holds it, the response shows.
    chart.lines.insert(chart.lines.begin(), TraceLine{prediction.sv, SV, 1});
    chart.legend.push_back({QStringLiteral("SV"), SV});
    return chart;
}

QWidget* answer_charts(const AnswerPictures& pictures, AnswerBoxKind kind, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("answerCharts"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* window = new TraceChartWidget(window_chart(pictures.window), row);
    window->setObjectName(QStringLiteral("windowChart"));
    auto* predicted = new TraceChartWidget(prediction_chart(pictures.prediction, kind), row);
    predicted->setObjectName(QStringLiteral("predictionChart"));
    layout->addWidget(window);
    layout->addWidget(predicted);
    return row;
}

}  // namespace tuner
