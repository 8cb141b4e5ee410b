// high_dpi_probe DPI: starts as the program does on a screen of DPI dots per inch
// (set through Qt's QT_FONT_DPI), and prints the device pixel ratio and the logical
// DPI a window gets there, and whether the theme's drop-down arrow comes out at the
// device's scale ("sharp") or scaled up from its 12 x 12 pixels ("soft").
#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "app/high_dpi.h"
#include "app/theme.h"
#include "base/paths.h"

namespace {

bool alike(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) > 8) return false;
    return true;
}

// The arrow as the style sheet paints it (QIcon::paint, which an icon engine without
// SVG does at the size the file says) and as an icon's pixmap for the screen (which
// Qt makes at the device's scale only with Qt::AA_UseHighDpiPixmaps), each against
// the SVG rendered at the device's scale.
bool sharp_arrow(qreal dpr) {
    const QString path = QString::fromStdString(tuner::resource_path("down_arrow.svg"));
    const QSize logical(12, 12), device = logical * dpr;
    QImageReader reader(path);
    reader.setScaledSize(device);
    const QImage svg = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);

    QImage painted(device, QImage::Format_ARGB32_Premultiplied);
    painted.setDevicePixelRatio(dpr);
    painted.fill(Qt::transparent);
    QPainter painter(&painted);
    QIcon(path).paint(&painter, QRect(QPoint(0, 0), logical));
    painter.end();
    const QImage pixmap =
        QIcon(path).pixmap(logical).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return alike(svg, painted) && alike(svg, pixmap);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    qputenv("QT_FONT_DPI", argv[1]);
    tuner::STYLE();  // registers the resources, as the program does first
    tuner::enable_high_dpi_scaling();
    QApplication app(argc, argv);
    const QWidget window;
    const qreal dpr = window.devicePixelRatioF();
    std::printf("%g %d %s\n", dpr, window.logicalDpiY(), sharp_arrow(dpr) ? "sharp" : "soft");
    return 0;
}
