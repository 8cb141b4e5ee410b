/*
 * Runs run_startup() as a whole on the test's own application object, once for each way of
 * dismissing the setup dialog and once through to the main window. run_startup() blocks while a
 * window is open, so whatever is to act on the windows must be set up before the call. Its return
 * value, the stored settings and the windows left behind are checked afterwards.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/setup_dialog.h"
#include "app/startup.h"
#include "app/theme.h"
#include "base/paths.h"
#include "base/settings.h"
#include "support/modal.h"
#include "ui/main_window.h"

using namespace tuner;

namespace {

// topLevelWidgets() lists hidden windows too, so a main window that was built but never shown
// would be found.
bool main_window_exists() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<MainWindow*>(w)) return true;
    return false;
}

enum class Dismissal { CancelButton, Escape, CloseBox };

class StartupCancelled : public ::testing::TestWithParam<Dismissal> {};

}  // namespace

TEST_P(StartupCancelled, EndsWithZeroBeforeAnyWindowPortOrFile) {
    const auto how = GetParam();
    // Shows that the handler ran; a start that returned 0 without opening the dialog would
    // otherwise pass the first check.
    bool dialog_seen = false;
    auto answer = when_modal<SetupDialog>([&](SetupDialog* dialog) {
        dialog_seen = true;
        // The first dialog shows the initial settings.
        EXPECT_EQ(dialog->port_edit->text(), QString());
        EXPECT_EQ(dialog->addr_edit->text(), QStringLiteral("1"));
        switch (how) {
            case Dismissal::CancelButton:
                QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel),
                                  Qt::LeftButton);
                break;
            case Dismissal::Escape:
                QTest::keyClick(dialog, Qt::Key_Escape);
                break;
            case Dismissal::CloseBox:
                dialog->close();
                break;
        }
    });
    EXPECT_EQ(run_startup(*qApp), 0);
    EXPECT_TRUE(dialog_seen);
    EXPECT_FALSE(main_window_exists());
    // Holds only if no earlier run left a "data" directory under BASE_DIR().
    EXPECT_FALSE(std::filesystem::exists(BASE_DIR() / "data"));
    EXPECT_EQ(connection_settings.get().SERIAL_PORT, "");
}

INSTANTIATE_TEST_SUITE_P(EveryWay, StartupCancelled,
                         ::testing::Values(Dismissal::CancelButton, Dismissal::Escape, Dismissal::CloseBox));

TEST(Startup, AcceptedEntriesAreStoredAndTheMainWindowRuns) {
    auto answer = when_modal<SetupDialog>([](SetupDialog* dialog) {
        dialog->port_edit->setText(QStringLiteral("  COM3 "));
        // The fifth and last rate, 19200, which differs from the initial 9600 and so proves that
        // the choice is stored.
        dialog->baud_combo->setCurrentIndex(4);
        dialog->addr_edit->setText(QStringLiteral(" 12 "));
        QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    });
    QString title;
    // The main window appears only after the dialog is accepted, inside run_startup(), so a
    // repeating timer looks for it every 20 ms and closes it, which lets the call return.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Passes over a main window that is not yet shown or already closed. The title is read
            // before closing, while the window surely exists.
            if (auto* window = qobject_cast<MainWindow*>(w); window && window->isVisible()) {
                title = window->windowTitle();
                window->close();
            }
        }
    });
    closer.start(20);
    EXPECT_EQ(run_startup(*qApp), 0);
    EXPECT_EQ(title, QStringLiteral("Velmora电子 Q17M/Q17U PID参数优化工具V1.0"));
    const auto stored = connection_settings.get();
    EXPECT_EQ(stored.SERIAL_PORT, "COM3");
    EXPECT_EQ(stored.BAUDRATE, 19200);
    EXPECT_EQ(stored.SLAVE_ID, Integer(12));
    EXPECT_EQ(qApp->styleSheet(), STYLE());
    // No fixture cleans up here, so the test itself resets the settings and style sheet that the
    // whole process shares.
    connection_settings.set(ConnectionSettings{});
    qApp->setStyleSheet(QString());
}
