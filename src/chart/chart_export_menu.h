#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QMenu;

namespace tuner {

class CurveChartWidget;

// Asks where to save: the parent for the dialog, its caption, the suggested file
// name and the file type filter; the chosen path, or an empty text when cancelled.
using SavePathPrompt = std::function<QString(QWidget* parent, const QString& caption,
                                             const QString& suggested, const QString& filter)>;

// QFileDialog::getSaveFileName.
QString ask_save_path(QWidget* parent, const QString& caption, const QString& suggested,
                      const QString& filter);

// The chart's context menu: the picture as drawn, at the chart's size or twice it,
// as PNG; the visible samples as CSV (CSV_HEAD and one csv_row per sample, from the
// first to the last sample whose times the chart's time labels show). A failed
// write is told in a warning box and changes nothing else. A child of the chart,
// opened by a right click on it.
class ChartExportMenu : public QObject {
    Q_OBJECT
  public:
    explicit ChartExportMenu(CurveChartWidget* chart);

    // The menu with its entries: "保存图片…", "保存图片 (2倍)…", "导出数据 (CSV)…";
    // the CSV entry is disabled while the chart holds no points. The caller owns it.
    QMenu* make_menu();
    void save_image(int scale);
    void export_csv();

    // Where the file dialog is asked; a test puts its own answer here.
    SavePathPrompt ask_path = ask_save_path;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void warn_failed(const QString& path, const QString& why);

    CurveChartWidget* chart_;
};

}  // namespace tuner
