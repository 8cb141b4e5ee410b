#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/startup.h"
#include "app/theme.h"

int main(int argc, char** argv) {
    tuner::STYLE();  // built while the program loads, before the application object exists
    QApplication app(argc, argv);
    const int code = tuner::run_startup(app);
    // Background jobs are never joined and may still be inside a Modbus or HTTP
    // exchange: end without running the destructors of anything they could touch.
    std::fflush(nullptr);
    std::_Exit(code);
}
