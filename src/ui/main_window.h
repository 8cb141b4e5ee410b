#pragma once

#include <QMainWindow>
#include <QMap>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/map.h"
#include "base/settings.h"
#include "instrument/params.h"
#include "tuning/ai_client.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QHBoxLayout;

namespace tuner {

class CurveChartWidget;

// Asks the operator for new connection settings; none when cancelled.
using SettingsPrompt = std::function<std::optional<ConnectionSettings>()>;

// Points the live chart keeps.
inline constexpr std::size_t RT_WINDOW_POINTS = 300;

// The chart point of one poll result (time, SV, PV rounded to one decimal, MV as a
// whole percent text), or none when the poll read no value.
std::optional<Map> make_chart_point(const Map& poll, const std::string& time);

// The operator's main window: connection line, live chart, parameter panel,
// footer. Every job result arrives through bridge as a queued call in the window
// thread; the commands start jobs and never talk to the controller themselves.
class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    // `ask_settings` runs the connection dialog for the settings command.
    explicit MainWindow(SettingsPrompt ask_settings);

    // Display handlers.
    void on_status(bool connected, const QString& text);
    void on_data(const Map& data);
    void on_pid(const Map& data);
    void on_aux(const Map& data);
    void on_write_done(const QString& name, bool ok);
    void show_message(const QString& msg);
    void on_ai_status(const QString& text);
    void on_ai_result(const Map& data);
    void on_device_info(const Map& data);

    // True when the p1, p2, rt and ctl fields already hold these values.
    bool _same_as_current(std::int64_t p1, std::int64_t p2, std::int64_t rt, std::int64_t ctl) const;

    // Commands.
    void toggle_sync();
    void _poll();
    void write_param(const QString& name);
    void read_pid();
    void clear_history();
    void change_settings();
    void ai_infer();

    bool sync_on = false;
    std::vector<Map> rt_data;
    QTimer* timer;
    QMap<QString, QLineEdit*> pid_inputs;
    QMap<QString, QLineEdit*> aux_inputs;
    QLabel* port_label;
    QLabel* baud_label;
    QLabel* serial_label;
    QLabel* version_label;
    QLabel* status_label;
    QPushButton* settings_btn;
    QPushButton* sync_btn;
    CurveChartWidget* rt_chart;
    QPushButton* ai_btn;
    QLabel* footer;
    // The tuning service ai_infer posts to; a member so that another server can stand in.
    std::string ai_server_url = AI_SERVER_URL;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void _build_ui();
    std::array<QLineEdit*, 4> _tuning_fields() const;  // p1, p2, rt, ctl
    QHBoxLayout* _make_param_row(const QString& name, const ParamInfo& info,
                                 QMap<QString, QLineEdit*>& target);

    SettingsPrompt ask_settings_;
};

}  // namespace tuner
