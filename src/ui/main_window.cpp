#include "ui/main_window.h"

namespace tuner {

MainWindow::MainWindow() {
    setWindowTitle(QStringLiteral("Velmora电子 Q17M/Q17U PID参数优化工具V1.0"));
    resize(1024, 640);
}

}  // namespace tuner
