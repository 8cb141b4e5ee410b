/*
 * Renders the line counters as a rich-text table and puts it on a label at the moment a tooltip is
 * requested. The event filter takes a snapshot of the counters and the last open failure, formats
 * both and lets the label show the result, so no timer has to keep the text fresh.
 */
#include "ui/line_stats_tip.h"

#include <QEvent>
#include <QLabel>

namespace tuner {
namespace {

// Divides microseconds by 1000: 12500 becomes "12.5 ms".
QString milliseconds(const std::optional<std::chrono::microseconds>& t) {
    return t ? QString::number(static_cast<double>(t->count()) / 1000.0, 'f', 1) + QStringLiteral(" ms")
             : QStringLiteral("-");
}

}  // namespace

QString line_stats_tooltip(const LineStats& stats, const std::optional<OpenFailure>& open_failure) {
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("已发请求"), QString::number(stats.requests)},
        {QStringLiteral("正常应答"), QString::number(stats.good)},
        {QStringLiteral("超时"), QString::number(stats.timeouts)},
        {QStringLiteral("CRC/帧错误"), QString::number(stats.bad_frames)},
        {QStringLiteral("异常应答"), QString::number(stats.exceptions)},
        {QStringLiteral("端口故障"), QString::number(stats.port_faults)},
        {QStringLiteral("最近往返"), milliseconds(stats.last_round_trip)},
        {QStringLiteral("往返中位数（近 %1 次）").arg(LineCounter::RTT_WINDOW),
         milliseconds(stats.median_round_trip)},
    };
    // Dark text of its own: a tooltip takes the label's colour, meant for the dark window.
    QString html = QStringLiteral("<div style=\"color: #0f172a;\">");
    // The port and the reason are inserted in one arg call, so a percent sign in the port name is
    // not taken for a placeholder. The finished sentence is then escaped, as the tooltip is read
    // as HTML.
    if (open_failure)
        html += QStringLiteral("<p style=\"color: #b91c1c;\"><b>%1</b></p>")
                    .arg(QStringLiteral("串口 %1 无法打开：%2")
                             .arg(QString::fromStdString(open_failure->port),
                                  QString::fromStdString(open_failure_reason(*open_failure)))
                             .toHtmlEscaped());
    html += QStringLiteral("<b>线路统计（自开始连接）</b><table cellspacing=\"0\" cellpadding=\"2\">");
    // These go in unescaped: the names are fixed texts without markup, the values plain numbers.
    for (const auto& [name, value] : rows)
        html += QStringLiteral("<tr><td>%1</td><td align=\"right\">%2</td></tr>").arg(name, value);
    return html + QStringLiteral("</table></div>");
}

// The label is the parent and deletes this object, so the creator need not keep a pointer.
LineStatsTip::LineStatsTip(QLabel* label) : QObject(label), label_(label) { label->installEventFilter(this); }

bool LineStatsTip::eventFilter(QObject* watched, QEvent* event) {
    // Filled in just before the label shows it, so the figures are those of this moment.
    if (watched == label_ && event->type() == QEvent::ToolTip)
        label_->setToolTip(line_stats_tooltip(line_counter.snapshot(), last_open_failure.get()));
    // False passes the event on; returning true would stop the label from showing the tooltip.
    return false;
}

}  // namespace tuner
