// A main window connected to a controller that has gone silent: once a poll job is
// stuck in its response time-out, the window is closed. Prints how many
// milliseconds passed from the close to the end of the event loop, then ends the
// process the way the program does.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

#include "app/startup.h"
#include "base/settings.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    QApplication app(argc, argv);
    tuner::connection_settings.set(tuner::ConnectionSettings{argv[1], 9600, 1});
    tuner::MainWindow window([] { return std::nullopt; });
    window.show();
    window.toggle_sync();
    QElapsedTimer since_close;
    // The first tick comes after 1 s and its poll then waits 3 s for each read.
    QTimer::singleShot(1500, &window, [&] {
        since_close.start();
        window.close();
    });
    const int code = app.exec();
    std::printf("%lld\n", static_cast<long long>(since_close.elapsed()));
    tuner::end_process(code);
}
