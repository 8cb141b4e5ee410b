/*
 * Builds the main window and wires it to the rest of the program. The constructor creates the
 * widgets, then connects the bridge's signals to the display handlers, and only then starts the
 * first job, so that its result finds both a listener and the widgets to show it in. Parameter
 * rows are generated from the parameter tables and registered by key, which is how the commands
 * and the AI code find their fields later.
 */
#include "ui/main_window.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "bridge/bridge.h"
#include "chart/curve_chart_widget.h"
#include "jobs/job_session.h"
#include "jobs/jobs.h"
#include "ui/line_stats_tip.h"

namespace tuner {
namespace {

// A string_view need not end in a zero byte, so the length is passed along.
QString to_qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// The object name is what a style sheet can select the label by; null leaves it unnamed. The label
// has no parent until a layout takes it.
QLabel* label(const QString& text, const char* object_name) {
    auto* l = new QLabel(text);
    if (object_name) l->setObjectName(QString::fromLatin1(object_name));
    return l;
}

}  // namespace

MainWindow::MainWindow(SettingsPrompt ask_settings) : ask_settings_(std::move(ask_settings)) {
    setWindowTitle(QStringLiteral("Velmora电子 Q17M/Q17U PID参数优化工具V1.0"));
    resize(1024, 640);

    timer = new QTimer(this);
    // One poll a second. The timer is only prepared here; toggle_sync starts and stops it.
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, &MainWindow::_poll);

    _build_ui();

    // These come after _build_ui because the handlers work on its widgets; on_ai_result, for one,
    // resets ai_btn.
    connect(&bridge, &Bridge::status, this, &MainWindow::on_status);
    connect(&bridge, &Bridge::data, this, &MainWindow::on_data);
    connect(&bridge, &Bridge::pid, this, &MainWindow::on_pid);
    connect(&bridge, &Bridge::aux, this, &MainWindow::on_aux);
    connect(&bridge, &Bridge::write_done, this, &MainWindow::on_write_done);
    connect(&bridge, &Bridge::message, this, &MainWindow::show_message);
    connect(&bridge, &Bridge::ai_status, this, &MainWindow::on_ai_status);
    connect(&bridge, &Bridge::ai_result, this, &MainWindow::on_ai_result);
    connect(&bridge, &Bridge::device_info, this, &MainWindow::on_device_info);

    // Has to stay last: a status reported before the connections above were made would be lost.
    run_in_session(_worker_status);
}

void MainWindow::_build_ui() {
    // A single reading of the settings serves both labels, so port and baud rate belong together.
    // change_settings rewrites the two labels later.
    const auto settings = connection_settings.get();
    auto* central = new QWidget(this);
    // The window owns the central widget, and through its layouts everything added below.
    setCentralWidget(central);
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(14, 10, 14, 10);
    root->setSpacing(8);

    auto* title = label(QStringLiteral("Velmora Q17M/Q17U PID参数优化软件V1.0"), "title");
    title->setAlignment(Qt::AlignCenter);
    root->addWidget(title);

    auto* info_row = new QHBoxLayout();
    info_row->setSpacing(8);
    port_label = label(QStringLiteral("串口 ") + QString::fromStdString(settings.SERIAL_PORT), "subtitle");
    baud_label = label(QStringLiteral("波特率 ") + QString::number(settings.BAUDRATE), "subtitle");
    serial_label = label(QStringLiteral("序列号 -"), "subtitle");
    version_label = label(QStringLiteral("版本 -"), "subtitle");
    status_label = label(QStringLiteral("检测中..."), "status");
    // Not stored, as the label is its parent and owns it.
    new LineStatsTip(status_label);
    settings_btn = new QPushButton(QStringLiteral("修改连接设置"));
    connect(settings_btn, &QPushButton::clicked, this, &MainWindow::change_settings);
    sync_btn = new QPushButton(QStringLiteral("开始连接"));
    sync_btn->setObjectName(QStringLiteral("syncBtn"));
    connect(sync_btn, &QPushButton::clicked, this, &MainWindow::toggle_sync);
    for (QWidget* w : {static_cast<QWidget*>(port_label), static_cast<QWidget*>(baud_label),
                       static_cast<QWidget*>(serial_label), static_cast<QWidget*>(version_label)})
        info_row->addWidget(w);
    info_row->addStretch(1);
    info_row->addWidget(status_label);
    info_row->addWidget(settings_btn);
    info_row->addWidget(sync_btn);
    root->addLayout(info_row);

    rt_chart = new CurveChartWidget();
    rt_chart->setMinimumHeight(180);
    rt_chart->set_zoom_enabled(false);
    root->addWidget(rt_chart);

    auto* panel = new QFrame();
    panel->setObjectName(QStringLiteral("panel"));
    auto* panel_layout = new QVBoxLayout(panel);
    panel_layout->setContentsMargins(14, 10, 14, 10);
    panel_layout->setSpacing(4);

    auto* header = new QHBoxLayout();
    header->addWidget(label(QStringLiteral("PID 参数设置"), "panelTitle"));
    header->addStretch(1);
    auto* clear_btn = new QPushButton(QStringLiteral("清空历史采集的数据"));
    connect(clear_btn, &QPushButton::clicked, this, &MainWindow::clear_history);
    header->addWidget(clear_btn);
    ai_btn = new QPushButton(QStringLiteral("使用AI计算PID参数"));
    connect(ai_btn, &QPushButton::clicked, this, &MainWindow::ai_infer);
    header->addWidget(ai_btn);
    panel_layout->addLayout(header);

    auto* columns = new QHBoxLayout();
    columns->setSpacing(14);
    auto* left = new QVBoxLayout();
    left->setSpacing(4);
    left->addWidget(label(QStringLiteral("核心参数"), "subtitle"));
    // The key is stored as the row's name and has to match what others look up: _tuning_fields
    // expects p1, p2 and rt in pid_inputs and ctl in aux_inputs.
    for (const auto& [key, info] : PID_PARAMS)
        left->addLayout(_make_param_row(to_qstring(key), info, pid_inputs));
    auto* right = new QVBoxLayout();
    right->setSpacing(4);
    right->addWidget(label(QStringLiteral("辅助参数"), "subtitle"));
    for (const auto& [key, info] : AUX_PARAMS)
        right->addLayout(_make_param_row(to_qstring(key), info, aux_inputs));
    // Equal stretch factors share the spare width evenly between the two columns.
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    panel_layout->addLayout(columns);
    root->addWidget(panel);

    footer = label(QStringLiteral("更新时间: --"), "footer");
    footer->setAlignment(Qt::AlignCenter);
    root->addWidget(footer);
}

// Returns a row layout without a parent, so the caller must add it to another layout; that also
// gives the widgets their owner. The target map holds plain pointers for lookup and owns nothing.
QHBoxLayout* MainWindow::_make_param_row(const QString& name, const ParamInfo& info,
                                         QMap<QString, QLineEdit*>& target) {
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    names->addWidget(label(to_qstring(info.name), "pidLabel"));
    names->addWidget(label(to_qstring(info.range), "pidRange"));
    row->addLayout(names);
    auto* field = new QLineEdit();
    field->setPlaceholderText(QStringLiteral("--"));
    row->addWidget(field, 1);
    // The key must be unique within its map: a second insert would replace the pointer, and the
    // first field could no longer be found.
    target.insert(name, field);
    auto* write_btn = new QPushButton(QStringLiteral("写入"));
    write_btn->setObjectName(QStringLiteral("writeBtn"));
    // Captures the name by value, because the reference parameter ends with this call while the
    // button lives on. A click writes this one parameter, with the text its field holds at that
    // time.
    connect(write_btn, &QPushButton::clicked, this, [this, name] { write_param(name); });
    row->addWidget(write_btn);
    return row;
}

}  // namespace tuner
