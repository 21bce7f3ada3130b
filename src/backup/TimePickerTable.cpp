/*
 * Builds menu rows that pair a text with a time and converts between a stored value and a row
 * position.
 */
#include "backup/TimePickerTable.h"

#include "store/passcodes/PasswordReminderManager.h"
#include "store/resources/LocaleManager.h"

#include <QVariantMap>

namespace {
const QString kTime = QStringLiteral("time");
}

QVariantList TimePickerTable::longPeriodRows(bool withNever) {
    QVariantList rows = PasswordReminderManager::availablePasswordReminderDuration();
    if (withNever)
        rows.append(QVariantMap{{QStringLiteral("description"), LocaleManager::translate(QStringLiteral("Never"))},
                                {kTime, QStringLiteral("0")}});
    return rows;
}

// With times "10", "20" and "30", the value 20 gives 1 and 25 gives 0, the same answer as for the
// first row. Rows whose time is not a number are passed over.
int TimePickerTable::indexForInterval(double value, const QVariantList& rows) {
    for (qsizetype i = 0; i < rows.size(); ++i) {
        bool ok = false;
        const double time = rows[i].toMap().value(kTime).toString().toDouble(&ok);
        if (ok && time == value)
            return int(i);
    }
    return 0;
}

std::optional<qint64> TimePickerTable::timeIntervalAtIndex(qint64 index, const QVariantList& rows) {
    if (index < 0 || index >= rows.size())
        return std::nullopt;
    bool ok = false;
    const double time = rows[index].toMap().value(kTime).toString().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // Any fraction is cut off: "1.5" gives 1.
    return qint64(time);
}
