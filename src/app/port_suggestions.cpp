/*
 * Turns raw serial port entries into a sorted list without duplicates and offers that list as
 * completions. merged_ports cleans the entries, sorts them with natural_compare and folds equal
 * names together; port_suggestion_text makes one line of each. PortCompleter keeps both that line
 * and the bare name on its model items: matching runs on the line, while the name is what gets
 * inserted and recognised.
 */
#include "app/port_suggestions.h"

#include <QStandardItemModel>
#include <QStringView>

#include <algorithm>

namespace tuner {
namespace {

constexpr int NAME_ROLE = Qt::UserRole;

// Only ASCII digits make numbers in a port's name; QChar::isDigit would take any script's.
bool is_digit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Negative, zero or positive as `a` comes before, with or after `b` in natural order.
int natural_compare(const QString& a, const QString& b) {
    // i and j advance separately, because runs with different numbers of leading zeros cover
    // different lengths.
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (is_digit(a[i]) && is_digit(b[j])) {
            // Leading zeros add nothing to the value; past them the longer run is the larger.
            while (i < a.size() && a[i] == QLatin1Char('0')) ++i;
            while (j < b.size() && b[j] == QLatin1Char('0')) ++j;
            const int a_start = i;
            const int b_start = j;
            while (i < a.size() && is_digit(a[i])) ++i;
            while (j < b.size() && is_digit(b[j])) ++j;
            // "COM2" against "COM10" gives runs of 1 and 2 digits, so -1 puts COM2 first.
            // Comparing lengths avoids converting to an integer, which a long run could overflow.
            if (i - a_start != j - b_start) return (i - a_start) - (j - b_start);
            const int order =
                QStringView(a).mid(a_start, i - a_start).compare(QStringView(b).mid(b_start, j - b_start));
            if (order != 0) return order;
        } else {
            const QChar x = a[i].toCaseFolded();
            const QChar y = b[j].toCaseFolded();
            if (x != y) return x.unicode() - y.unicode();
            ++i;
            ++j;
        }
    }
    // At least one text is used up here: "COM" against "COM1" gives 0 - 1, so the prefix comes
    // first, while "COM01" against "COM1" gives 0.
    return (a.size() - i) - (b.size() - j);
}

QString without_own_name(const QString& description, const QString& name) {
    const QString ending = QLatin1Char('(') + name + QLatin1Char(')');
    if (!description.endsWith(ending, Qt::CaseInsensitive)) return description;
    return description.chopped(ending.size()).trimmed();
}

}  // namespace

std::vector<SerialPortEntry> merged_ports(std::vector<SerialPortEntry> found) {
    std::vector<SerialPortEntry> ports;
    for (SerialPortEntry& port : found) {
        port.name = port.name.trimmed();
        if (port.name.isEmpty()) continue;
        port.manufacturer = port.manufacturer.trimmed();
        // The name is trimmed by now; stray white space in it would keep the ending from matching.
        port.description = without_own_name(port.description.trimmed(), port.name);
        ports.push_back(std::move(port));
    }
    // Stable, so that of the entries for one port the first found stays first; names
    // equal in natural order but not in fact ("COM01", "COM1") keep a fixed order.
    std::stable_sort(ports.begin(), ports.end(), [](const SerialPortEntry& a, const SerialPortEntry& b) {
        const int order = natural_compare(a.name, b.name);
        // The merge below looks only at neighbours. Without the name as tie-break, "COM1",
        // "COM01", "COM1" would keep that order and COM1 would be listed twice.
        return order != 0 ? order < 0 : a.name < b.name;
    });
    std::vector<SerialPortEntry> merged;
    for (SerialPortEntry& port : ports) {
        // Letter case counts here, so "com1" and "COM1" stay two entries.
        if (merged.empty() || merged.back().name != port.name) {
            merged.push_back(std::move(port));
            continue;
        }
        SerialPortEntry& kept = merged.back();
        if (kept.manufacturer.isEmpty()) kept.manufacturer = port.manufacturer;
        if (kept.description.isEmpty()) kept.description = port.description;
    }
    return merged;
}

QString port_suggestion_text(const SerialPortEntry& port) {
    QStringList about;
    for (const QString& part : {port.manufacturer.trimmed(), port.description.trimmed()})
        if (!part.isEmpty()) about << part;
    if (about.isEmpty()) return port.name;
    return port.name + QStringLiteral(" — ") + about.join(QLatin1Char(' '));
}

PortCompleter::PortCompleter(QObject* parent) : QCompleter(parent) {
    setModel(new QStandardItemModel(this));
    setCaseSensitivity(Qt::CaseInsensitive);
    setFilterMode(Qt::MatchContains);
    setCompletionRole(Qt::DisplayRole);
}

void PortCompleter::set_ports(const std::vector<SerialPortEntry>& ports) {
    // The cast holds only as long as the model is the one the constructor set.
    auto* items = static_cast<QStandardItemModel*>(model());
    items->clear();
    for (const SerialPortEntry& port : ports) {
        auto* item = new QStandardItem(port_suggestion_text(port));
        item->setData(port.name, NAME_ROLE);
        item->setEditable(false);
        items->appendRow(item);
    }
}

bool PortCompleter::is_port_name(const QString& text) const {
    const QString typed = text.trimmed();
    if (typed.isEmpty()) return false;
    const QAbstractItemModel* items = model();
    for (int row = 0; row < items->rowCount(); ++row)
        if (items->index(row, 0).data(NAME_ROLE).toString().compare(typed, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString PortCompleter::pathFromIndex(const QModelIndex& index) const {
    // QCompleter puts this text in the field; the base version would give the whole displayed
    // line.
    return index.data(NAME_ROLE).toString();
}

}  // namespace tuner
