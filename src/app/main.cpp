#include <QApplication>

#include "app/high_dpi.h"
#include "app/startup.h"
#include "app/theme.h"
#include "base/paths.h"

int main(int argc, char** argv) {
    // Both made while the program loads, before the application object exists.
    tuner::BASE_DIR();
    tuner::STYLE();
    tuner::enable_high_dpi_scaling();  // heeded only before the application object exists
    QApplication app(argc, argv);
    tuner::end_process(tuner::run_startup(app));
}
