// high_dpi_probe DPI: starts as the program does on a screen of DPI dots per inch
// (set through Qt's QT_FONT_DPI), and prints the device pixel ratio and the logical
// DPI a window gets there.
#include <QApplication>
#include <QWidget>
#include <cstdio>

#include "app/high_dpi.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    qputenv("QT_FONT_DPI", argv[1]);
    tuner::enable_high_dpi_scaling();
    QApplication app(argc, argv);
    const QWidget window;
    std::printf("%g %d\n", window.devicePixelRatioF(), window.logicalDpiY());
    return 0;
}
