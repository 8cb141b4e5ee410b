#include <QApplication>

#include "app/startup.h"
#include "app/theme.h"
#include "base/paths.h"

int main(int argc, char** argv) {
    // Both made while the program loads, before the application object exists.
    tuner::BASE_DIR();
    tuner::STYLE();
    QApplication app(argc, argv);
    tuner::end_process(tuner::run_startup(app));
}
