/*
 * Sets Qt's process-wide scaling switches through static calls, which need no application object.
 */
#include "app/high_dpi.h"

#include <QGuiApplication>

namespace tuner {

void enable_high_dpi_scaling() {
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    // Without PassThrough, Qt 5's default rounding would turn 1.25 into 1.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
}

}  // namespace tuner
