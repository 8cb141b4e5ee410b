#pragma once

#include <QMainWindow>

namespace tuner {

// The operator's main window.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();
};

}  // namespace tuner
