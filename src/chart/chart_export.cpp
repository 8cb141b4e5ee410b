/*
 * Turns chart points into CSV rows, a widget into an image and a callback's output into a file. A
 * point is read through read_hover_point, so a row holds the same values the hover read-out works
 * with. Failures to save come back as text for the caller to show.
 */
#include "chart/chart_export.h"

#include <QSaveFile>
#include <QWidget>

#include <cmath>

#include "base/numbers.h"
#include "chart/chart_hover.h"

namespace tuner {
namespace {

std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string fixed_or_empty(const std::optional<double>& v, int decimals) {
    return v ? format_fixed(*v, decimals) : std::string();
}

// A whole percent as the history writes it (45), anything else in its shortest form.
std::string percent_number(const std::optional<double>& v) {
    if (!v) return {};
    // The bound keeps huge and infinite values out of the fixed form: 45.0 gives 45, while 45.5
    // and 1e20 go to format_shortest.
    return *v == std::nearbyint(*v) && std::abs(*v) < 1e15 ? format_fixed(*v, 0) : format_shortest(*v);
}

}  // namespace

std::string csv_row(const Map& point) {
    const HoverReading r = read_hover_point(point);
    return csv_field(r.time) + "," + fixed_or_empty(r.pv, 1) + "," + fixed_or_empty(r.sv, 1) + "," +
           percent_number(r.mv) + "\r\n";
}

QString suggested_file_name(const QString& stem, const QDateTime& at, const QString& suffix) {
    return stem + QLatin1Char('_') + at.toString(QStringLiteral("yyyy-MM-dd_HHmmss")) + suffix;
}

QImage widget_image(QWidget& widget, int scale) {
    QImage image(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
    // Set before render, which then paints in the widget's own coordinates: 400 x 300 at scale 2
    // fills 800 x 600 pixels.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

std::optional<QString> save_file(const QString& path, const std::function<bool(QIODevice&)>& write) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (!write(file)) {
        // Read before cancelWriting, so that the text describes the failed write.
        const QString why = file.errorString();
        file.cancelWriting();
        return why;
    }
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

}  // namespace tuner
