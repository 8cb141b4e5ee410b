/*
 * Checks the chart's export menu from the right click to the written file: the CSV of the visible
 * samples, the picture at single and double size, a failed write and a cancelled dialog. The
 * fixture replaces the file dialog with a function that records what it was asked and returns a
 * path chosen by the test. Tests then trigger an entry by its text and read that file back. Entry
 * texts, captions and file name patterns are compared literally, so changing the wording of the
 * menu breaks these tests.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include "chart/chart_export.h"
#include "chart/chart_export_menu.h"
#include "chart/chart_layout.h"
#include "chart/curve_chart_widget.h"
#include "chart_fixture.h"
#include "support/modal.h"

using namespace tuner;
using chart_test::point;

// The expected row includes its CRLF line end.
struct CsvRowCase {
    Map point;
    std::string row;
};

class CsvRow : public ::testing::TestWithParam<CsvRowCase> {};

TEST_P(CsvRow, ReadsThePointAsTheChartDoes) { EXPECT_EQ(csv_row(GetParam().point), GetParam().row); }

// A field holding a comma or a quote is wrapped in quotes and its inner quotes are doubled, so
// a,"b" becomes "a,""b""". Values that are no finite number, such as "inf" and "x", leave their
// field empty, and percent signs are dropped even when there are two. Full-width digits are read
// as ordinary ones.
INSTANTIATE_TEST_SUITE_P(
    Table, CsvRow,
    ::testing::Values(
        CsvRowCase{point(25.3, 100.0, "45%", "2026-12-17 13:05:01"), "2026-12-17 13:05:01,25.3,100.0,45\r\n"},
        CsvRowCase{point(25.25, std::nullopt, std::nullopt, "t"),
                   "t,25.2,,\r\n"},                                               // one decimal, ties to even
        CsvRowCase{point(std::nullopt, std::nullopt, " 45.5% "), ",,,45.5\r\n"},  // no time: an empty field
        CsvRowCase{point(std::nullopt, std::nullopt, "0%", "a,\"b\""), "\"a,\"\"b\"\"\",,,0\r\n"},
        CsvRowCase{Map::parse(R"({"PV":"inf","SV":"x","MV":"100%%","time":"t"})"), "t,,,100\r\n"},
        CsvRowCase{Map::parse(R"({"PV":"２５.5","MV":"12"})"), ",25.5,,12\r\n"}));

TEST(SuggestedFileName, StemDateTimeSuffix) {
    // The time enters the name as 130501, without colons, which Windows does not allow in file
    // names.
    const QDateTime at(QDate(2026, 12, 17), QTime(13, 5, 1));
    EXPECT_EQ(suggested_file_name(QStringLiteral("PV曲线"), at, QStringLiteral(".png")),
              QStringLiteral("PV曲线_2026-12-17_130501.png"));
}

namespace {

// A chart of 100 known samples, zoomed in so that only some are visible, whose file
// dialog answers with a path in a temporary folder.
class ChartExport : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // PV runs from 20.0 to 29.9 in steps of 0.1 and MV equals the index, so a row shows which
        // sample it came from. Every seventh sample, starting with the first, lacks SV and covers
        // the empty field.
        for (int i = 0; i < 100; ++i) {
            const QTime t = QTime(13, 0, 0).addSecs(i);
            points.push_back(point((200 + i) / 10.0, i % 7 ? std::optional<double>(100.0) : std::nullopt,
                                   std::to_string(i) + "%",
                                   "2026-12-17 " + t.toString(QStringLiteral("HH:mm:ss")).toStdString()));
        }
        chart.resize(640, 300);
        chart.set_data(points);
        chart.zoom_in();
        chart.zoom_in();
        menu = chart.findChild<ChartExportMenu*>();
        ASSERT_NE(menu, nullptr);
        // Stands in for the file dialog, which would block the test. It reads the answer when
        // called, so a test can change the path between two exports.
        menu->ask_path = [this](QWidget* parent, const QString& caption, const QString& suggested,
                                const QString& filter) {
            EXPECT_EQ(parent, &chart);
            asked.push_back({caption, suggested, filter});
            return answer;
        };
    }

    // Runs the menu entry with this text, as a click on it would.
    void choose(const QString& text) {
        // The caller owns the menu, and it has to live until the triggered action has returned.
        std::unique_ptr<QMenu> shown(menu->make_menu());
        for (QAction* action : shown->actions())
            if (action->text() == text) return action->trigger();
        ADD_FAILURE() << "no entry " << text.toStdString();
    }

    // Gives an empty array when the file cannot be opened, so a missing export fails the
    // comparisons that follow.
    QByteArray written() const {
        QFile file(answer);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    struct Asked {
        QString caption, suggested, filter;
    };
    // Declared before the answer, whose initialiser asks it for a path; members are initialised in
    // the order of declaration. The folder and its files go when the fixture is destroyed.
    QTemporaryDir folder;
    std::vector<Map> points;
    CurveChartWidget chart;
    ChartExportMenu* menu = nullptr;
    QString answer = folder.filePath(QStringLiteral("out"));
    std::vector<Asked> asked;
};

}  // namespace

TEST_F(ChartExport, RightClickOffersTheThreeEntries) {
    QStringList entries;
    QList<bool> enabled;
    // The entries are compared right after sendEvent, so the timer has to fire inside that call,
    // while the popup is open. Closing the popup lets the call return.
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // The timer may fire before the popup is up; the next tick looks again.
        if (!popup) return;
        look.stop();
        for (QAction* action : popup->actions()) {
            entries << action->text();
            enabled << action->isEnabled();
        }
        popup->close();
    });
    look.start();
    chart.show();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(100, 100), chart.mapToGlobal(QPoint(100, 100)));
    QApplication::sendEvent(&chart, &click);
    EXPECT_EQ(entries, (QStringList{"保存图片…", "保存图片 (2倍)…", "导出数据 (CSV)…"}));
    EXPECT_EQ(enabled, (QList<bool>{true, true, true}));

    chart.set_data(std::vector<Map>{});  // nothing to export as data; a picture still
    std::unique_ptr<QMenu> empty(menu->make_menu());
    EXPECT_TRUE(empty->actions()[0]->isEnabled());
    EXPECT_FALSE(empty->actions()[2]->isEnabled());
}

TEST_F(ChartExport, CsvHoldsTheVisibleSamplesAndReadsBack) {
    // Both indices are inclusive, hence the + 1 in the row count below.
    const auto [first, last] = time_label_indices(chart.visible_x_range(), points.size());
    ASSERT_GT(first, 0);  // zoomed in: some samples lie outside on both sides
    ASSERT_LT(last, 99);
    choose(QStringLiteral("导出数据 (CSV)…"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, QStringLiteral("导出数据"));
    EXPECT_EQ(asked[0].filter, QStringLiteral("CSV 文件 (*.csv)"));
    EXPECT_TRUE(
        QRegExp(QStringLiteral("PV数据_\\d{4}-\\d\\d-\\d\\d_\\d{6}\\.csv")).exactMatch(asked[0].suggested))
        << asked[0].suggested.toStdString();

    const QByteArray csv = written();
    // The file opens with the three-byte UTF-8 mark, which is cut off before the lines are split.
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    QList<QByteArray> lines = csv.mid(3).split('\n');
    // Splitting at the final line feed leaves an empty piece. Taking it off proves that the last
    // row is terminated and leaves only rows to count.
    ASSERT_EQ(lines.takeLast(), QByteArray());  // the last line ends too
    ASSERT_EQ(lines.takeFirst(), QByteArray("time,PV,SV,MV\r"));
    ASSERT_EQ(lines.size(), last - first + 1);
    for (int row = 0; row < lines.size(); ++row) {
        const Map& sample = points[static_cast<std::size_t>(first + row)];
        ASSERT_TRUE(lines[row].endsWith('\r'));
        // A plain split at commas is enough, because the fixture's times hold neither commas nor
        // quotes.
        const QList<QByteArray> fields = lines[row].chopped(1).split(',');
        ASSERT_EQ(fields.size(), 4);
        EXPECT_EQ(fields[0].toStdString(), sample["time"].get<std::string>());
        // Exact equality holds because these values have a single decimal: 203 / 10.0 is the same
        // double that the text 20.3 gives.
        EXPECT_EQ(fields[1].toDouble(), sample["PV"].get<double>());
        if (sample.contains("SV"))
            EXPECT_EQ(fields[2].toDouble(), sample["SV"].get<double>());
        else
            EXPECT_TRUE(fields[2].isEmpty());
        // The file holds the bare number, so the sign is put back to match the sample.
        EXPECT_EQ(fields[3] + "%", QByteArray::fromStdString(sample["MV"].get<std::string>()));
    }
}

TEST_F(ChartExport, PictureIsTheChartAsDrawnAtItsSizeOrTwice) {
    chart.show();
    choose(QStringLiteral("保存图片…"));
    const QImage normal = QImage::fromData(written(), "PNG");
    EXPECT_EQ(normal.size(), chart.size());
    // Images of different formats compare unequal, so both are brought to one format without alpha
    // first.
    EXPECT_EQ(normal.convertToFormat(QImage::Format_RGB32),
              chart.grab().toImage().convertToFormat(QImage::Format_RGB32));

    // A new path, so the check below cannot read the first picture again.
    answer = folder.filePath(QStringLiteral("double"));
    choose(QStringLiteral("保存图片 (2倍)…"));
    const QImage twice = QImage::fromData(written(), "PNG");
    EXPECT_EQ(twice.size(), chart.size() * 2);
    // Drawn at twice the scale, not enlarged: the frame's edge, half a pixel of frame
    // colour blended into the first column at the chart's size, fills the first
    // column alone.
    EXPECT_NE(normal.pixelColor(0, 100), QColor("#223044"));
    EXPECT_EQ(twice.pixelColor(0, 100), QColor("#223044"));
    EXPECT_EQ(twice.pixelColor(1, 100), chart_test::BACKGROUND);

    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].caption, QStringLiteral("保存图片"));
    EXPECT_EQ(asked[0].filter, QStringLiteral("PNG 图片 (*.png)"));
    EXPECT_TRUE(asked[0].suggested.startsWith(QStringLiteral("PV曲线_")));
    EXPECT_TRUE(asked[0].suggested.endsWith(QStringLiteral(".png")));
    EXPECT_TRUE(asked[1].suggested.endsWith(QStringLiteral("_2x.png")));
}

TEST_F(ChartExport, FailedWriteIsToldAndNothingElseChanges) {
    const auto range_before = chart.visible_x_range();
    for (const QString& entry : {QStringLiteral("保存图片…"), QStringLiteral("导出数据 (CSV)…")}) {
        // The parent folder does not exist, so the file cannot be created.
        answer = folder.filePath(QStringLiteral("missing/out"));
        QString told;
        // Prepared before the entry is chosen, because the modal box holds up the export until
        // someone accepts it.
        auto box = when_modal<QMessageBox>([&](QMessageBox* b) {
            told = b->text();
            EXPECT_EQ(b->windowTitle(), QStringLiteral("提示"));
            EXPECT_EQ(b->parentWidget(), &chart);
            b->accept();
        });
        choose(entry);
        EXPECT_TRUE(told.startsWith(QStringLiteral("保存失败: ") + answer + "\n")) << told.toStdString();
        // The export must not create the missing folder to make the write succeed.
        EXPECT_FALSE(QDir(folder.path()).exists(QStringLiteral("missing")));
    }
    EXPECT_EQ(chart.points().size(), points.size());
    EXPECT_EQ(chart.visible_x_range(), range_before);
}

TEST_F(ChartExport, CancelledDialogWritesNothing) {
    // An empty path is how the dialog reports that it was cancelled.
    answer.clear();
    choose(QStringLiteral("导出数据 (CSV)…"));
    choose(QStringLiteral("保存图片…"));
    // Both entries did ask for a path, so the empty folder below results from the cancelling and
    // not from entries that did nothing.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}
