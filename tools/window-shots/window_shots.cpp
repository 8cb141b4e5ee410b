// window-shots PORT OUT_DIR: the connection dialog and the main window, themed,
// connected to the controller on PORT, saved as PNG files in OUT_DIR. Meant to run
// under a real X server (scripts/screenshots.sh starts one with the simulator).
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>

#include "app/setup_dialog.h"
#include "app/startup.h"
#include "app/theme.h"
#include "base/settings.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window-shots PORT OUT_DIR\n");
        return 2;
    }
    tuner::STYLE();
    QApplication app(argc, argv);
    app.setStyleSheet(tuner::STYLE());
    app.setQuitOnLastWindowClosed(false);  // the dialog closes before the window opens
    const QDir out(QString::fromLocal8Bit(argv[2]));
    tuner::connection_settings.set(tuner::ConnectionSettings{argv[1], 9600, 1});

    tuner::SetupDialog dialog;
    dialog.show();
    QTimer::singleShot(500, [&] {
        dialog.grab().save(out.filePath(QStringLiteral("setup-dialog.png")));
        dialog.close();
    });

    tuner::MainWindow window(tuner::ask_connection_settings);
    QTimer::singleShot(700, [&] {
        window.show();
        window.toggle_sync();
    });
    // Long enough for the identity, the parameters and several poll points.
    QTimer::singleShot(12000, [&] {
        window.grab().save(out.filePath(QStringLiteral("main-window.png")));
        window.close();
        app.quit();
    });
    tuner::end_process(app.exec());
}
