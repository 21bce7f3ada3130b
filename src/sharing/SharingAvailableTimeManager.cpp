/*
 * Builds the offered periods afresh on each call and keeps the user's choice as a plain number of
 * minutes in the user defaults. Reading the choice goes back through the offered list, so a stored
 * number counts only when it equals one of the periods. Writing stores the number without that
 * check.
 */
#include "sharing/SharingAvailableTimeManager.h"

#include "platform/UserDefaults.h"
#include "sharing/SharingSettings.h"
#include "store/resources/LocaleManager.h"

SharingAvailableTimeManager& SharingAvailableTimeManager::sharedInstance() {
    static SharingAvailableTimeManager instance; // holds no state of its own
    return instance;
}

QList<SharingAvailableTimeManagerObject> SharingAvailableTimeManager::availableValues() const {
    const struct {
        qint64 minutes;
        int count;
        const char* unit;
    } periods[] = {{10, 10, "minutes"}, {30, 30, "minutes"}, {60, 1, "hour"},
                   {1440, 24, "hours"}, {4320, 3, "days"},   {10080, 1, "week"}};
    QList<SharingAvailableTimeManagerObject> list;
    for (const auto& period : periods) {
        const QString label =
            QStringLiteral("%1 %2").arg(period.count).arg(LocaleManager::translate(QString::fromLatin1(period.unit)));
        // For 4320 minutes the label is "3 days" and the summary "For 3 days", each passed through
        // the translation.
        list << SharingAvailableTimeManagerObject::itemWithTile(
            label, QString(), LocaleManager::translate(QStringLiteral("For %1")).arg(LocaleManager::translate(label)),
            period.minutes);
    }
    return list;
}

std::optional<SharingAvailableTimeManagerObject>
SharingAvailableTimeManager::currentSharingAvailableTimeManagerObject() const {
    const QVariant stored = UserDefaults::sharedInstance().value(SharingSettings::available);
    bool ok = false;
    qint64 minutes = stored.isValid() ? stored.toString().trimmed().toLongLong(&ok) : 0;
    // A missing value and a stored 0 both become 1440. Text that is not a number, such as "abc",
    // gives nothing at once, while 45 parses but matches no period below and gives nothing too.
    if (!stored.isValid() || (ok && minutes == 0))
        minutes = defaultMinutes;
    else if (!ok)
        return std::nullopt;
    for (const SharingAvailableTimeManagerObject& period : availableValues())
        if (period.availablePeriod == minutes)
            return period;
    return std::nullopt;
}

bool SharingAvailableTimeManager::setCurrentSharingAvailableTimeManagerObject(
    const SharingAvailableTimeManagerObject& period) {
    return UserDefaults::sharedInstance().setValue(SharingSettings::available, period.availablePeriod);
}
