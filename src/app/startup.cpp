/*
 * Takes the operator from the first connection dialog to the main window's event loop.
 */
#include "app/startup.h"

#include <QApplication>

#include "app/setup_dialog.h"
#include "app/theme.h"
#include "base/settings.h"
#include "ui/main_window.h"

namespace tuner {

int run_startup(QApplication& app) {
    app.setStyleSheet(STYLE());

    const auto chosen = ask_connection_settings();
    if (!chosen) return 0;
    // Stored before the window is built, so the settings in force are already the chosen ones.
    connection_settings.set(*chosen);

    MainWindow window(ask_connection_settings);
    window.show();
    return app.exec();
}

}  // namespace tuner
