/*
 * Drives the setup dialog through its widgets: its initial texts, the checks made on OK, the
 * fallback of the address, and the port field's suggestions. The dialog reads its starting values
 * from the process-wide connection_settings, so tests that need particular values set them before
 * building it. Ports come from a function passed to the constructor, which lets a test decide what
 * is listed. confirm() presses OK and reports the outcome, and offered() types into the port field
 * and reads the popup.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "app/setup_dialog.h"
#include "base/settings.h"
#include "support/modal.h"

using namespace tuner;

namespace {

struct Confirmed {
    // Stays false when a warning keeps the dialog open, since the dialog's result is then still
    // Rejected.
    bool accepted = false;
    QString warning;  // text of the warning box, empty when none was shown
};

// Types the two texts and presses OK, answering a warning box if one opens.
Confirmed confirm(SetupDialog& dialog, const QString& port, const QString& address) {
    // setText() does not emit textEdited as typing does, so no suggestions open in the way of the
    // click on OK.
    dialog.port_edit->setText(port);
    dialog.addr_edit->setText(address);
    Confirmed result;
    // Has to be in place before the click: a modal box opened by it runs its own event loop, and
    // mouseClick() would not return until the box is closed.
    auto answer = when_modal<QMessageBox>([&](QMessageBox* box) {
        result.warning = box->text();
        EXPECT_EQ(box->windowTitle(), QStringLiteral("提示"));
        EXPECT_EQ(box->parentWidget(), &dialog);
        // One button means that the box can just be acknowledged and offers no choice.
        EXPECT_EQ(box->buttons().size(), 1);
        box->accept();
    });
    dialog.show();
    auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QTest::mouseClick(ok, Qt::LeftButton);
    result.accepted = dialog.result() == QDialog::Accepted;
    return result;
}

class SetupDialogTest : public ::testing::Test {
  protected:
    // The settings outlive each test, so the defaults are put back for the next one.
    void TearDown() override { connection_settings.set(ConnectionSettings{}); }
};

}  // namespace

TEST_F(SetupDialogTest, BuiltWithItsTextsAndTheSettingsInForce) {
    SetupDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("连接设置"));
    EXPECT_EQ(dialog.minimumWidth(), 600);
    EXPECT_EQ(dialog.port_edit->text(), QString());
    EXPECT_EQ(dialog.port_edit->placeholderText(), QStringLiteral("请输入串口号,如：COM3"));
    EXPECT_EQ(dialog.addr_edit->text(), QStringLiteral("1"));
    EXPECT_EQ(dialog.addr_edit->placeholderText(), QStringLiteral("请输入从机地址，默认1"));
    EXPECT_EQ(dialog.baud_combo->currentText(), QStringLiteral("9600"));
    // Stops the test when the number of items is wrong, so that the loop compares five existing
    // items with the rates, in order.
    ASSERT_EQ(dialog.baud_combo->count(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(dialog.baud_combo->itemData(i).toInt(), BAUD_RATES[i]);

    auto* form = qobject_cast<QFormLayout*>(dialog.layout());
    // The cast gives null for any other kind of layout, and the lines below use the pointer.
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->contentsMargins(), QMargins(24, 24, 24, 24));
    EXPECT_EQ(form->spacing(), 14);
    QStringList labels;
    for (int row = 0; row < 3; ++row)
        labels << qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget())->text();
    EXPECT_EQ(labels, (QStringList{"串口号:", "波特率:", "地址:"}));
    auto* box = dialog.findChild<QDialogButtonBox*>();
    EXPECT_EQ(box->button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
}

TEST_F(SetupDialogTest, ReopenedDialogShowsTheSettingsInUse) {
    connection_settings.set(ConnectionSettings{"COM4", 19200, 5});
    SetupDialog dialog;
    EXPECT_EQ(dialog.port_edit->text(), QStringLiteral("COM4"));
    EXPECT_EQ(dialog.baud_combo->currentData().toInt(), 19200);
    EXPECT_EQ(dialog.addr_edit->text(), QStringLiteral("5"));

    // Neither the constructor nor this test changes the setting, so the dialog shows 1200 while
    // 57600 is still in force.
    connection_settings.set(ConnectionSettings{"COM4", 57600, 5});  // not offered: first item stays
    SetupDialog other;
    EXPECT_EQ(other.baud_combo->currentData().toInt(), 1200);
}

// One row of the table for SetupDialogValidation. The two stored values are read just when
// `warning` is null, so rows that are refused leave them "" and 0.
struct ValidationCase {
    const char* port;
    const char* address;
    const char* warning;      // nullptr when the dialog accepts
    const char* stored_port;  // what port() gives after acceptance
    std::int64_t stored_address;
};

class SetupDialogValidation : public ::testing::TestWithParam<ValidationCase> {};

// A refused entry must leave the dialog open with both texts exactly as typed, so a port of three
// blanks is expected back as three blanks, not trimmed. An accepted one is compared through port()
// and address(), which give the cleaned values.
TEST_P(SetupDialogValidation, FirstFailingCheckWinsAndNothingTypedIsLost) {
    const auto& c = GetParam();
    SetupDialog dialog;
    const auto outcome = confirm(dialog, QString::fromUtf8(c.port), QString::fromUtf8(c.address));
    if (c.warning) {
        EXPECT_EQ(outcome.warning, QString::fromUtf8(c.warning));
        EXPECT_FALSE(outcome.accepted);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.port_edit->text(), QString::fromUtf8(c.port));
        EXPECT_EQ(dialog.addr_edit->text(), QString::fromUtf8(c.address));
    } else {
        EXPECT_TRUE(outcome.warning.isEmpty()) << outcome.warning.toStdString();
        EXPECT_TRUE(outcome.accepted);
        EXPECT_EQ(dialog.port(), QString::fromUtf8(c.stored_port));
        EXPECT_EQ(dialog.address(), Integer(c.stored_address));
    }
}

// The first row has both entries wrong and expects the port's warning, which fixes the order of
// the checks. Addresses are read as decimal whole numbers: "0x10" and "1.5" are refused, "007" is
// 7, and blanks around " 12 " are dropped. The dialog sets no range, so -3 and 300 are accepted.
INSTANTIATE_TEST_SUITE_P(Table, SetupDialogValidation,
                         ::testing::Values(ValidationCase{"", "abc", "请输入串口", "", 0},
                                           ValidationCase{"   ", "1", "请输入串口", "", 0},
                                           ValidationCase{"COM3", "abc", "地址必须是整数", "", 0},
                                           ValidationCase{"COM3", "1.5", "地址必须是整数", "", 0},
                                           ValidationCase{"COM3", "0x10", "地址必须是整数", "", 0},
                                           ValidationCase{"COM3", "", "地址必须是整数", "", 0},
                                           ValidationCase{"  COM3  ", " 12 ", nullptr, "COM3", 12},
                                           ValidationCase{"COM3", "+5", nullptr, "COM3", 5},
                                           ValidationCase{"COM3", "-3", nullptr, "COM3", -3},
                                           ValidationCase{"COM3", "007", nullptr, "COM3", 7},
                                           ValidationCase{"COM3", "300", nullptr, "COM3", 300}));

TEST_F(SetupDialogTest, AddressFallsBackToTheSettingWhenNotAnInteger) {
    // 9 differs from the default address 1, so the check below tells the setting in force from the
    // default.
    connection_settings.set(ConnectionSettings{"COM3", 9600, 9});
    SetupDialog dialog;
    dialog.addr_edit->setText(QStringLiteral("x"));
    EXPECT_EQ(dialog.address(), Integer(9));
}

TEST_F(SetupDialogTest, CancelRejectsAndChangesNothing) {
    connection_settings.set(ConnectionSettings{"COM7", 4800, 3});
    SetupDialog dialog;
    dialog.port_edit->setText(QStringLiteral("COM9"));
    dialog.show();
    QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel),
                      Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(connection_settings.get().SERIAL_PORT, "COM7");
}

namespace {

// One port with both texts and one with none, so the popup is seen with and without the part after
// the dash.
const std::vector<SerialPortEntry> TWO_PORTS = {
    {"/dev/ttyUSB0", "FTDI", "FT232R USB UART"},
    {"/dev/ttyACM1", "", ""},
};

// The lines the port field's popup offers for `typed`, as shown.
QStringList offered(SetupDialog& dialog, const QString& typed) {
    // Emptied first, since a test calls this several times on one dialog and the keys would add to
    // the earlier text.
    dialog.port_edit->clear();
    QTest::keyClicks(dialog.port_edit, typed);
    QStringList lines;
    auto* popup = dialog.port_completer->popup();
    // A hidden popup counts as offering nothing, whatever rows its model may still hold.
    if (!popup->isVisible()) return lines;
    // The popup's model holds just the matching completions, not the whole list of ports.
    for (int row = 0; row < popup->model()->rowCount(); ++row)
        lines << popup->model()->index(row, 0).data().toString();
    return lines;
}

}  // namespace

TEST(PortSuggestionText, NameThenWhatTheSystemSaysOfIt) {
    EXPECT_EQ(port_suggestion_text({"COM3", "FTDI", "USB Serial Port"}),
              QStringLiteral("COM3 — FTDI USB Serial Port"));
    EXPECT_EQ(port_suggestion_text({"COM4", "", "Standard port"}), QStringLiteral("COM4 — Standard port"));
    // A manufacturer of blanks counts as empty, so no dash follows the name.
    EXPECT_EQ(port_suggestion_text({"COM5", " ", ""}), QStringLiteral("COM5"));
}

TEST_F(SetupDialogTest, PortFieldSuggestsTheListedPortsAndInsertsTheNameOnly) {
    SetupDialog dialog(nullptr, [] { return TWO_PORTS; });
    dialog.show();
    // The popup's visibility is what offered() goes by, so the window has to be on screen before
    // anything is typed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    EXPECT_EQ(offered(dialog, "/dev/tty"),
              (QStringList{"/dev/ttyUSB0 — FTDI FT232R USB UART", "/dev/ttyACM1"}));
    // The typed text may match anywhere in the line and in any letter case: here in the
    // manufacturer, next in the middle of a name.
    EXPECT_EQ(offered(dialog, "ftdi"), QStringList{"/dev/ttyUSB0 — FTDI FT232R USB UART"});
    EXPECT_EQ(offered(dialog, "acm"), QStringList{"/dev/ttyACM1"});

    offered(dialog, "usb");
    // Keys are sent to the popup because it takes the keyboard while open. Down marks the first
    // suggestion and Return picks it.
    QTest::keyClick(dialog.port_completer->popup(), Qt::Key_Down);
    QTest::keyClick(dialog.port_completer->popup(), Qt::Key_Return);
    EXPECT_EQ(dialog.port_edit->text(), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_TRUE(dialog.isVisible());  // choosing a suggestion does not confirm the dialog
}

// Typing COM5 opens the suggestions (COM5 and COM50); the completer would spend the
// first Enter on closing them and leave the dialog open.
TEST_F(SetupDialogTest, EnterOnAWholePortNameConfirmsAtOnceWhileSuggestionsShow) {
    const std::vector<SerialPortEntry> ports = {
        {"COM5", "FTDI", "USB Serial Port"}, {"COM50", "", ""}, {"/dev/ttyUSB0", "FTDI", ""}};
    const struct {
        const char* typed;
        // Confirmation needs a whole port name in any letter case. "COM" is just the start of one
        // and "ftdi" is no name, so Enter merely closes the suggestions.
        bool confirms;
    } cases[] = {{"COM5", true}, {"com5", true}, {"/dev/ttyUSB0", true}, {"COM", false}, {"ftdi", false}};
    for (const auto& c : cases) {
        // A new dialog for each case, so that neither the result nor the text of the one before
        // carries over.
        SetupDialog dialog(nullptr, [&] { return ports; });
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // Without open suggestions, Enter would not exercise the situation this test is about.
        ASSERT_FALSE(offered(dialog, c.typed).isEmpty()) << c.typed << ": the suggestions show";
        QTest::keyClick(dialog.port_completer->popup(), Qt::Key_Return);
        EXPECT_FALSE(dialog.port_completer->popup()->isVisible()) << c.typed;
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.confirms) << c.typed;
        EXPECT_EQ(dialog.isVisible(), !c.confirms) << c.typed;
        // The name matched without regard to case is not rewritten: "com5" stays "com5".
        EXPECT_EQ(dialog.port(), QString::fromUtf8(c.typed)) << "taken as typed";
    }
}

TEST_F(SetupDialogTest, PortNotAmongTheSuggestionsIsStillAccepted) {
    SetupDialog dialog(nullptr, [] { return TWO_PORTS; });
    dialog.show();
    // An empty list shows that nothing matches, so the acceptance below owes nothing to a
    // suggestion.
    EXPECT_TRUE(offered(dialog, "/tmp/pt-sim").isEmpty());
    const auto outcome = confirm(dialog, QStringLiteral("/tmp/pt-sim"), QStringLiteral("1"));
    EXPECT_TRUE(outcome.accepted);
    EXPECT_EQ(dialog.port(), QStringLiteral("/tmp/pt-sim"));
}

TEST_F(SetupDialogTest, PortsAreListedAfreshEachTimeTheDialogOpens) {
    std::vector<SerialPortEntry> present;
    int asked = 0;
    // Captures `present` by reference, so the change made further down reaches the second listing.
    SetupDialog dialog(nullptr, [&] {
        ++asked;
        return present;
    });
    // Building the dialog lists nothing; each show() asks once, which makes two by the end.
    EXPECT_EQ(asked, 0);
    dialog.show();
    EXPECT_TRUE(offered(dialog, "/dev").isEmpty());
    dialog.hide();
    present = TWO_PORTS;
    dialog.show();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(offered(dialog, "/dev").size(), 2);
}
