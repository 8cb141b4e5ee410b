#include <QApplication>

#include "app/startup.h"
#include "app/theme.h"

int main(int argc, char** argv) {
    tuner::STYLE();  // built while the program loads, before the application object exists
    QApplication app(argc, argv);
    tuner::end_process(tuner::run_startup(app));
}
