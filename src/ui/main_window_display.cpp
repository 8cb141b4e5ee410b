/*
 * Turns the maps of results handed to the main window into what its widgets show. A poll result in
 * on_data becomes a point of the bounded buffer rt_data, which the chart is then given whole, and
 * its errors go to the status bar. The PID, auxiliary and device answers share one pattern: an
 * "error" key shows its text and ends the handler with the fields untouched, otherwise the texts
 * found are filled in. A successful write ends by calling read_pid().
 */
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>

#include "base/numbers.h"
#include "chart/curve_chart_widget.h"
#include "history/record_time.h"
#include "ui/main_window.h"

namespace tuner {
namespace {

// A missing key and a value that is not a string both give an empty string, so callers test
// isEmpty() alone.
QString text_of(const Map& map, const char* key) {
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Sets the fields of the keys the map holds with an integer; null leaves a field as it was.
void fill_fields(const Map& data, const QMap<QString, QLineEdit*>& fields) {
    // The loop runs over the fields, not the data, so keys without a field are ignored.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const auto value = data.find(it.key().toStdString());
        if (value != data.end() && value->is_number_integer())
            it.value()->setText(QString::number(value->get<long long>()));
    }
}

}  // namespace

std::optional<Map> make_chart_point(const Map& poll, const std::string& time) {
    Map point = Map::object();
    point["time"] = time;
    if (poll.contains("sv")) point["SV"] = round_fixed(poll["sv"].get<double>(), 1);
    if (poll.contains("pv")) point["PV"] = round_fixed(poll["pv"].get<double>(), 1);
    if (poll.contains("mv")) point["MV"] = format_fixed(poll["mv"].get<double>(), 0) + "%";
    // "time" is always set, so a size of 1 means that the poll brought no reading. A poll with
    // just mv = 42.0 has size 2 and gives a point with MV "42%" and neither SV nor PV.
    if (point.size() == 1) return std::nullopt;
    return point;
}

void MainWindow::on_status(bool connected, const QString& text) {
    status_label->setText(QStringLiteral("● ") + text);
    status_label->setStyleSheet(connected ? QStringLiteral("color: #22c55e;")
                                          : QStringLiteral("color: #ef4444;"));
}

void MainWindow::on_data(const Map& data) {
    if (auto point = make_chart_point(data, format_record_time(local_now()))) {
        rt_data.push_back(std::move(*point));
        // The size check keeps end() - RT_WINDOW_POINTS from falling before begin(); one point too
        // many drops the oldest one.
        if (rt_data.size() > RT_WINDOW_POINTS)
            rt_data.erase(rt_data.begin(), rt_data.end() - RT_WINDOW_POINTS);
        rt_chart->set_data(rt_data);
    }

    QString first_error;
    // The order decides which text is shown when several readings failed: sv before pv before mv.
    for (const char* key : {"sv_error", "pv_error", "mv_error"}) {
        const QString text = text_of(data, key);
        if (!text.isEmpty()) {
            first_error = text;
            break;
        }
    }
    const bool any_value = data.contains("sv") || data.contains("pv") || data.contains("mv");
    if (!any_value) {
        // With no reading at all there is always a message, if need be this general one; a partial
        // poll reports just its first error text.
        show_message(first_error.isEmpty() ? QStringLiteral("所有数据读取失败") : first_error);
    } else if (!first_error.isEmpty()) {
        show_message(first_error);
    }
    footer->setText(QStringLiteral("更新时间: ") + QString::fromStdString(format_record_time(local_now())));
}

void MainWindow::on_pid(const Map& data) {
    if (data.contains("error")) {
        show_message(text_of(data, "error"));
        return;
    }
    fill_fields(data, pid_inputs);
}

void MainWindow::on_aux(const Map& data) {
    if (data.contains("error")) {
        show_message(text_of(data, "error"));
        return;
    }
    fill_fields(data, aux_inputs);
}

void MainWindow::on_write_done(const QString& name, bool ok) {
    if (ok) {
        show_message(name + QStringLiteral(" 写入成功"));
        read_pid();
    } else {
        show_message(name + QStringLiteral(" 写入失败"));
    }
}

// The text goes after 4000 ms, or sooner when another message replaces it.
void MainWindow::show_message(const QString& msg) { statusBar()->showMessage(msg, 4000); }

void MainWindow::on_device_info(const Map& data) {
    if (data.contains("error")) {
        show_message(text_of(data, "error"));
        return;
    }
    const auto shown = [&](const char* key) {
        const QString value = text_of(data, key);
        return value.isEmpty() ? QStringLiteral("-") : value;
    };
    serial_label->setText(QStringLiteral("序列号 ") + shown("serial"));
    version_label->setText(QStringLiteral("版本 ") + shown("version"));
}

}  // namespace tuner
