#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <string>

#include "base/map.h"

class QIODevice;
class QWidget;

namespace tuner {

// What an exported CSV file begins with: the UTF-8 byte order mark, so that
// spreadsheet programs on Windows read the text as UTF-8, and the header row.
inline constexpr const char* CSV_HEAD =
    "\xEF\xBB\xBF"
    "time,PV,SV,MV\r\n";

// One chart point as a CSV row ending in CR LF: its time text, PV and SV with one
// decimal, MV as the number of its percent text ("45%" gives 45), all with a decimal
// point whatever the locale; a value the chart cannot read (or an infinite one) is an
// empty field. A field holding a comma, a quote or a line break is quoted, its
// quotes doubled.
std::string csv_row(const Map& point);

// "{stem}_yyyy-MM-dd_HHmmss{suffix}", e.g. PV曲线_2026-12-17_130501.png.
QString suggested_file_name(const QString& stem, const QDateTime& at, const QString& suffix);

// The widget as it paints itself now, `scale` times its size in pixels and drawn at
// that scale (lines and text sharp, not enlarged).
QImage widget_image(QWidget& widget, int scale);

// Replaces the file at `path` as a whole with what `write` puts into the device it is
// given: written beside it and renamed over it once complete, so that a failed write
// leaves whatever was there. None on success, else why it failed.
std::optional<QString> save_file(const QString& path, const std::function<bool(QIODevice&)>& write);

}  // namespace tuner
