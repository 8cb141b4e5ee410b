#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>

#include "app/setup_dialog.h"
#include "app/theme.h"
#include "history/history_day.h"
#include "ui/ai_time_dialog.h"

using namespace tuner;

namespace {

// The colour in the middle of a widget as the style sheet paints it.
QColor centre_colour(QWidget& w, QSize size = QSize(120, 40)) {
    w.resize(size);
    w.ensurePolished();
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    w.render(&image);
    return image.pixelColor(size.width() / 2, 4);
}

class Theme : public ::testing::Test {
  protected:
    void SetUp() override { qApp->setStyleSheet(STYLE()); }
    void TearDown() override { qApp->setStyleSheet(QString()); }
};

// A button painted by the style sheet style, with the mouse over it when asked.
QColor button_colour(const char* object_name, const QString& own_sheet = {}, bool hovered = false) {
    QPushButton button(QStringLiteral("按钮"));
    button.setObjectName(QString::fromLatin1(object_name));
    button.setStyleSheet(own_sheet);
    button.resize(120, 40);
    button.ensurePolished();
    QStyleOptionButton option;
    option.initFrom(&button);
    if (hovered) option.state |= QStyle::State_MouseOver;
    QImage image(button.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    button.style()->drawControl(QStyle::CE_PushButton, &option, &painter, &button);
    painter.end();
    return image.pixelColor(60, 4);
}

}  // namespace

TEST(ThemeSheet, ArrowPathEntersWithForwardSlashes) {
    const QString sheet = build_style(QStringLiteral("C:\\tools\\down_arrow.svg"));
    EXPECT_TRUE(sheet.contains(QStringLiteral("image: url(C:/tools/down_arrow.svg);")));
    EXPECT_FALSE(sheet.contains(QStringLiteral("{arrow path}")));
    EXPECT_FALSE(sheet.contains(QLatin1Char('\\')));
}

TEST(ThemeSheet, ArrowResourceShipsInsideTheProgramAndLoads) {
    const QString& sheet = STYLE();
    EXPECT_TRUE(sheet.contains(QStringLiteral("url(:/down_arrow.svg)")));
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/down_arrow.svg")));
    EXPECT_FALSE(QImage(QStringLiteral(":/down_arrow.svg")).isNull()) << "SVG image plugin missing";
}

TEST_F(Theme, ButtonColoursByRoleAndHover) {
    EXPECT_EQ(button_colour(""), QColor("#3b82f6"));
    EXPECT_EQ(button_colour("", {}, true), QColor("#2563eb"));
    EXPECT_EQ(button_colour("writeBtn"), QColor("#22c55e"));
    EXPECT_EQ(button_colour("writeBtn", {}, true), QColor("#16a34a"));
    EXPECT_EQ(button_colour("syncBtn"), QColor("#22c55e"));
    EXPECT_EQ(button_colour("syncBtn", {}, true), QColor("#16a34a"));
    // While connected the connect button wears its own red, also under the mouse.
    EXPECT_EQ(button_colour("syncBtn", "background: #ef4444;"), QColor("#ef4444"));
    EXPECT_EQ(button_colour("syncBtn", "background: #ef4444;", true), QColor("#ef4444"));
}

TEST_F(Theme, MessageBoxesAreDark) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("提示"), QStringLiteral("文本"));
    EXPECT_EQ(centre_colour(box, QSize(300, 120)), QColor("#0b1220"));
}

TEST_F(Theme, ConnectionDialogOwnSheetWinsOverTheTheme) {
    SetupDialog dialog;
    EXPECT_EQ(centre_colour(dialog, QSize(600, 300)), QColor("#1e293b"));
    // White field with a 2 px blue border instead of the theme's translucent one.
    dialog.port_edit->resize(200, 40);
    QImage image(200, 40, QImage::Format_ARGB32);
    dialog.port_edit->render(&image);
    EXPECT_EQ(image.pixelColor(1, 20), QColor("#3b82f6"));
    EXPECT_EQ(image.pixelColor(5, 20), QColor("#ffffff"));
}

// The zoom buttons are 36 pixels wide; the theme's padding of 16 pixels a side left
// 4 of them for the full-width signs, which showed a sliver of "＋" and a dot of
// "－". Each sign's ink must lie whole inside its button, as wide as the glyph's.
TEST_F(Theme, TheTimeRangeDialogsZoomButtonsShowTheirSignsWhole) {
    AiTimeDialog d(HistoryDay(std::string()), nullptr);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    for (QPushButton* zoom : {d.zoom_in_btn, d.zoom_out_btn}) {
        const QImage image = zoom->grab().toImage();
        const QColor background = image.pixelColor(2, image.height() / 2);
        QRect ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).lightness() > background.lightness() + 30)
                    ink |= QRect(x, y, 1, 1);
        const QRect glyph = QFontMetrics(zoom->font()).tightBoundingRect(zoom->text());
        ASSERT_FALSE(ink.isEmpty()) << zoom->text().toStdString();
        // Anti-aliasing leaves a glyph's outermost columns faint (Windows' font
        // engine more than Linux'): a column or two may fall under the threshold; a
        // cut sign kept 4 of 11.
        EXPECT_GE(ink.width(), glyph.width() - 2) << zoom->text().toStdString() << " cut to " << ink.width();
        EXPECT_GT(ink.left(), 0);
        EXPECT_LT(ink.right(), image.width() - 1);
    }
}
