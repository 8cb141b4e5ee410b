#include "app/startup.h"

#include <QApplication>

#include "app/settings.h"
#include "app/setup_dialog.h"
#include "app/theme.h"
#include "ui/main_window.h"

namespace tuner {

int run_startup(QApplication& app) {
    app.setStyleSheet(STYLE());

    {
        SetupDialog dialog;
        if (dialog.exec() != QDialog::Accepted) return 0;
        connection_settings.set(ConnectionSettings{dialog.port().toStdString(), dialog.baud(), dialog.address()});
    }

    MainWindow window;
    window.show();
    return app.exec();
}

}  // namespace tuner
