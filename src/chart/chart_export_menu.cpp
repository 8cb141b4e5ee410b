/*
 * Offers the chart's export actions on a right click and carries them out. The event filter
 * catches the click and runs the menu, whose entries lead to save_image or export_csv. Both first
 * fix the content in memory, then ask for a path, and hand the bytes to save_file only if one was
 * chosen. An error text from there ends in the warning box.
 */
#include "chart/chart_export_menu.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QIODevice>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>

#include <string>

#include "chart/chart_export.h"
#include "chart/chart_layout.h"
#include "chart/curve_chart_widget.h"

namespace tuner {
namespace {

const char* const IMAGE_STEM = "PV曲线";
const char* const DATA_STEM = "PV数据";

// The theme gives every widget light text and leaves menus their light background;
// this menu has the dark look of the windows it opens in.
const char* const MENU_STYLE =
    "QMenu { background: #1e293b; color: #e2e8f0; border: 1px solid #334155; padding: 4px; font-size: 13px; }"
    "QMenu::item { padding: 6px 24px; border-radius: 4px; }"
    "QMenu::item:selected { background: #3b82f6; color: #ffffff; }"
    "QMenu::item:disabled { color: #64748b; }";

}  // namespace

QString ask_save_path(QWidget* parent, const QString& caption, const QString& suggested,
                      const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

ChartExportMenu::ChartExportMenu(CurveChartWidget* chart) : QObject(chart), chart_(chart) {
    // Context menu events now pass through eventFilter before the chart itself sees them.
    chart->installEventFilter(this);
}

QMenu* ChartExportMenu::make_menu() {
    // With the chart as parent, a menu its caller has not yet deleted is destroyed along with the
    // chart.
    auto* menu = new QMenu(chart_);
    menu->setStyleSheet(QString::fromUtf8(MENU_STYLE));
    connect(menu->addAction(QStringLiteral("保存图片…")), &QAction::triggered, this,
            [this] { save_image(1); });
    connect(menu->addAction(QStringLiteral("保存图片 (2倍)…")), &QAction::triggered, this,
            [this] { save_image(2); });
    QAction* csv = menu->addAction(QStringLiteral("导出数据 (CSV)…"));
    // Decided once, when the menu is built; export_csv tests for points again, as they may have
    // changed by the time it runs.
    csv->setEnabled(chart_->points().size() > 0);
    connect(csv, &QAction::triggered, this, &ChartExportMenu::export_csv);
    return menu;
}

void ChartExportMenu::save_image(int scale) {
    // Drawn before the dialog opens: the picture is the chart as the operator chose it.
    const QImage image = widget_image(*chart_, scale);
    // Scale 1 ends the name in .png, scale 2 in _2x.png, so both sizes can be saved side by side.
    const QString suffix = scale == 1 ? QStringLiteral(".png") : QStringLiteral("_%1x.png").arg(scale);
    const QString path =
        ask_path(chart_, QStringLiteral("保存图片"),
                 suggested_file_name(QString::fromUtf8(IMAGE_STEM), QDateTime::currentDateTime(), suffix),
                 QStringLiteral("PNG 图片 (*.png)"));
    if (path.isEmpty()) return;
    if (const auto why = save_file(path, [&](QIODevice& out) { return image.save(&out, "PNG"); }))
        warn_failed(path, *why);
}

void ChartExportMenu::export_csv() {
    const ChartPoints& points = chart_->points();
    if (points.size() == 0) return;
    // Both ends are inclusive, and the return above ensures the n of at least 1 that
    // time_label_indices needs.
    const auto [first, last] = time_label_indices(chart_->visible_x_range(), points.size());
    // The rows are collected before the dialog opens, because points and view may change while it
    // waits for an answer.
    std::string csv = CSV_HEAD;
    for (long long i = first; i <= last; ++i) csv += csv_row(points.point(static_cast<std::size_t>(i)));
    const QString path = ask_path(chart_, QStringLiteral("导出数据"),
                                  suggested_file_name(QString::fromUtf8(DATA_STEM),
                                                      QDateTime::currentDateTime(), QStringLiteral(".csv")),
                                  QStringLiteral("CSV 文件 (*.csv)"));
    if (path.isEmpty()) return;
    const auto write = [&](QIODevice& out) {
        // A partial write counts as failed too, so that save_file cancels and the existing file
        // stays.
        return out.write(csv.data(), static_cast<qint64>(csv.size())) == static_cast<qint64>(csv.size());
    };
    if (const auto why = save_file(path, write)) warn_failed(path, *why);
}

bool ChartExportMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched != chart_ || event->type() != QEvent::ContextMenu) return false;
    // The chart, and the menu with it, may be gone once the menu's own event loop ends.
    QPointer<QMenu> menu = make_menu();
    menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
    // If the chart took the menu with it, the pointer is null by now and delete does nothing.
    delete menu;
    return true;
}

void ChartExportMenu::warn_failed(const QString& path, const QString& why) {
    QMessageBox::warning(chart_, QStringLiteral("提示"), QStringLiteral("保存失败: %1\n%2").arg(path, why));
}

}  // namespace tuner
