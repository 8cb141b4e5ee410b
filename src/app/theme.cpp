/*
 * Builds the application's style sheet from a fixed template and keeps one copy for the whole run.
 * The first call to STYLE registers the resources, has build_style put the arrow image's path into
 * the template and stores the result; later calls return the same text. It works on strings alone,
 * so it can run before the application object exists.
 */
#include "app/theme.h"

#include "base/guarded.h"
#include "base/paths.h"

// The resources live in this static library; they must be registered by hand.
static void register_resources() { Q_INIT_RESOURCE(resources); }

namespace tuner {
namespace {

// The part after # matches a widget's object name, so a name changed on one side only silently
// loses its rule. Braces are style sheet syntax here, which is why the one placeholder is filled
// by plain text replacement.
const char* const kStyleTemplate = R"(
QMainWindow, QDialog, QMessageBox { background: #0b1220; }
QWidget { color: #e2e8f0; font-family: 'Microsoft YaHei', 'Segoe UI', sans-serif; }
QLabel { font-size: 14px; }
QFrame#panel { background: rgba(255, 255, 255, 0.06); border: 1px solid rgba(255, 255, 255, 0.09); border-radius: 14px; }
QLabel#title { font-size: 22px; font-weight: 700; color: #e2e8f0; }
QLabel#subtitle { font-size: 13px; color: #94a3b8; }
QLabel#status { font-size: 13px; color: #94a3b8; }
QLabel#panelTitle { font-size: 15px; font-weight: 600; color: #cbd5e1; }
QLabel#pidLabel { font-size: 14px; font-weight: 600; color: #94a3b8; }
QLabel#pidRange { font-size: 11px; color: #64748b; }
QLabel#footer { font-size: 12px; color: #64748b; }
QLineEdit { background: rgba(255, 255, 255, 0.06); border: 1px solid rgba(255, 255, 255, 0.12); border-radius: 8px; padding: 8px 12px; font-size: 15px; color: #e2e8f0; }
QLineEdit:focus { border: 1px solid rgba(59, 130, 246, 0.6); }
QDateTimeEdit { background: #ffffff; color: #0f172a; border: 1px solid #3b82f6; border-radius: 5px; padding: 2px 8px; font-size: 13px; font-weight: 600; min-height: 26px; }
QDateTimeEdit QAbstractSpinBox::up-button, QDateTimeEdit QAbstractSpinBox::down-button { background: transparent; border: none; width: 0px; }
QDateTimeEdit::drop-down { background: #3b82f6; border: none; border-top-right-radius: 4px; border-bottom-right-radius: 4px; width: 22px; image: url({arrow path}); }
QPushButton { border: none; border-radius: 9px; padding: 8px 16px; font-size: 13px; font-weight: 600; color: #ffffff; background: #3b82f6; }
QPushButton:hover { background: #2563eb; }
QPushButton#writeBtn { background: #22c55e; }
QPushButton#writeBtn:hover { background: #16a34a; }
QPushButton#syncBtn { font-size: 15px; padding: 10px; background: #22c55e; }
QPushButton#syncBtn:hover { background: #16a34a; }
)";

}  // namespace

QString build_style(const QString& arrow_path) {
    QString sheet = QString::fromUtf8(kStyleTemplate);
    QString path = arrow_path;
    // A backslash starts an escape in a style sheet, so a path like C:\a\b.svg has to become
    // C:/a/b.svg.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    sheet.replace(QStringLiteral("{arrow path}"), path);
    return sheet;
}

const QString& STYLE() {
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static const QString& sheet = []() -> const QString& {
        // The sheet refers to ":/down_arrow.svg", which Qt can find only once the resources are
        // registered.
        register_resources();
        return never_destroyed<QString>(build_style(QString::fromStdString(resource_path("down_arrow.svg"))));
    }();
    return sheet;
}

}  // namespace tuner
