// window-shots PORT OUT_DIR [HISTORY SERVICE_URL]: pictures of the program, themed,
// saved as PNG files in OUT_DIR: the connection dialog (setup-dialog.png), the main
// window connected to the controller on PORT (main-window.png), the status label's line
// figures (status-tooltip.png), the live chart's context menu (context-menu.png) and the
// time-range dialog on a day of history (time-range-dialog.png). With HISTORY (a history
// file of the same controller) and the tuning service at SERVICE_URL, also the answer to
// its last 30 minutes (ai-answer.png): the connection stopped, the history in place of
// what it recorded, the tuning road taken as the operator takes it. Meant to run under a
// real X server (scripts/screenshots.sh starts one with the simulator): tooltips and
// menus are windows of their own, taken from the screen.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "app/high_dpi.h"
#include "app/setup_dialog.h"
#include "app/startup.h"
#include "app/theme.h"
#include "base/json_text.h"
#include "base/settings.h"
#include "chart/curve_chart_widget.h"
#include "history/history_file.h"
#include "synthetic_history.h"
#include "ui/ai_time_dialog.h"
#include "ui/main_window.h"

namespace {

// Runs `step` after `ms` of the event loop.
void after(int ms, std::function<void()> step) { QTimer::singleShot(ms, std::move(step)); }

// The screen around `popup` (a menu or a tooltip) together with `context`, the
// widget it belongs to, as one picture.
void save_screen_around(QWidget& context, QWidget& popup, const QString& path) {
    const QRect context_rect(context.mapToGlobal(QPoint(0, 0)), context.size());
    const QRect area = context_rect.united(popup.geometry()).adjusted(-20, -20, 20, 20);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect shown = area.intersected(screen->geometry());
    screen->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height()).save(path);
}

QWidget* visible_tooltip() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible()) return w;
    return nullptr;
}

// Stops the connection (no more records), puts `history` in place of what was recorded
// and takes the tuning road to the service at `url`; returns once the time-range
// dialog has been answered.
void ask_for_an_answer(tuner::MainWindow& window, const char* history, const char* url) {
    window.toggle_sync();
    std::error_code failed;
    std::filesystem::copy_file(history, tuner::DATA_FILE(), std::filesystem::copy_options::overwrite_existing,
                               failed);
    if (failed) std::fprintf(stderr, "window-shots: %s: %s\n", history, failed.message().c_str());
    window.ai_server_url = url;
    window.ai_infer();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: window-shots PORT OUT_DIR [HISTORY SERVICE_URL]\n");
        return 2;
    }
    const bool answer = argc == 5;
    tuner::STYLE();
    tuner::enable_high_dpi_scaling();
    QApplication app(argc, argv);
    app.setStyleSheet(tuner::STYLE());
    app.setQuitOnLastWindowClosed(false);  // the dialog closes before the window opens
    const QDir out(QString::fromLocal8Bit(argv[2]));
    const auto file = [&](const char* name) { return out.filePath(QString::fromLatin1(name)); };
    tuner::connection_settings.set(tuner::ConnectionSettings{argv[1], 9600, 1});

    tuner::SetupDialog dialog;
    dialog.show();
    after(500, [&] {
        dialog.grab().save(file("setup-dialog.png"));
        dialog.close();
    });

    tuner::MainWindow window(tuner::ask_connection_settings);
    after(700, [&] {
        window.move(0, 0);
        window.show();
        window.toggle_sync();
    });
    // Long enough for the identity, the parameters and several poll points.
    after(12000, [&] {
        window.grab().save(file("main-window.png"));

        QLabel* status = window.status_label;
        const QPoint spot(status->width() / 2, status->height() / 2);
        QHelpEvent rest(QEvent::ToolTip, spot, status->mapToGlobal(spot));
        QApplication::sendEvent(status, &rest);
    });
    after(13000, [&] {
        if (QWidget* tip = visible_tooltip())
            save_screen_around(*window.status_label, *tip, file("status-tooltip.png"));
        else
            std::fprintf(stderr, "window-shots: the status tooltip did not show\n");

        tuner::CurveChartWidget* chart = window.rt_chart;
        after(800, [&, chart] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                save_screen_around(*chart, *menu, file("context-menu.png"));
                menu->close();
            }
        });
        const QPoint spot(chart->width() / 2, chart->height() / 2);
        QContextMenuEvent click(QContextMenuEvent::Mouse, spot, chart->mapToGlobal(spot));
        QApplication::sendEvent(chart, &click);  // returns once the menu has closed
    });

    std::unique_ptr<tuner::AiTimeDialog> range;
    after(15000, [&] {
        std::string day;
        for (const auto& record : tuner::synthetic_history(86400)) day += tuner::write_json(record) + "\n";
        range = std::make_unique<tuner::AiTimeDialog>(tuner::HistoryDay(std::move(day)), &window);
        range->_apply_shortcut(120);
        range->show();
    });
    after(17000, [&] {
        range->grab().save(file("time-range-dialog.png"));
        range.reset();
        if (answer) return ask_for_an_answer(window, argv[3], argv[4]);
        window.close();
        app.quit();
    });
    // The tuning road: the time-range dialog on the history, its last 30 minutes
    // submitted, and the answer's box once it is there.
    if (answer) {
        after(19000, [&] {
            auto* dialog = qobject_cast<tuner::AiTimeDialog*>(QApplication::activeModalWidget());
            if (!dialog) return std::fprintf(stderr, "window-shots: no time-range dialog\n"), app.exit(1);
            dialog->_apply_shortcut(30);
            dialog->ok_btn->click();
        });
        auto* poll = new QTimer(&app);
        int waited = 0;
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->windowTitle() != QStringLiteral("AI 计算结果")) {
                if (++waited > 300) std::fprintf(stderr, "window-shots: no answer\n"), app.exit(1);
                return;
            }
            poll->stop();
            after(500, [&, box] {
                box->grab().save(file("ai-answer.png"));
                box->reject();
                window.close();
                app.quit();
            });
        });
        after(19500, [poll] { poll->start(100); });
    }
    tuner::end_process(app.exec());
}
