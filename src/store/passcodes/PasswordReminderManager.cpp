/*
 * Keeps the reminder settings in the user defaults and turns the stamp of the main passcode into
 * display texts. Nothing is cached here: each getter reads the defaults or the stamp again, so a
 * text is current whenever it is asked for. The signals tell listeners when to ask again. The
 * selectable periods come from one table, which also gives meaning to the row indexes.
 */
#include "store/passcodes/PasswordReminderManager.h"

#include "platform/Notifications.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"
#include "store/util/DateUtilities.h"
#include "store/resources/LocaleManager.h"
#include "store/passcodes/PasswordClassMain.h"

#include <array>
#include <cmath>

namespace {

const QString kActivatedKey = QStringLiteral("isRemindPasswordActivated");
const QString kFrequencyKey = QStringLiteral("passwordChangeFrequency");

struct Period {
    int days;
    const char* description;
};
// The position in this table is the row index used by the list, the index getter and the index
// setter, so reordering it changes what an index means to all three.
constexpr std::array<Period, 6> kPeriods = {
    {{1, "1 day"}, {7, "1 week"}, {14, "2 weeks"}, {30, "1 month"}, {90, "3 months"}, {180, "6 months"}}};

SharedInstance<PasswordReminderManager>& holder() {
    static SharedInstance<PasswordReminderManager> instance;
    return instance;
}

} // namespace

PasswordReminderManager::PasswordReminderManager() {
    // The last change is stamped outside this class, so no setter here can announce it; the
    // notification is relayed as the signal instead.
    passwordTypeObserver_ = NotificationCenter::defaultCenter().addObserver(
        Notifications::passwordTypeChanged,
        [this](const Notification&) { emit localizedDescriptionOfLastPasswordChangeDateChanged(); }, {}, this);
}

PasswordReminderManager::~PasswordReminderManager() = default;

PasswordReminderManager& PasswordReminderManager::sharedInstance() {
    return holder().get();
}

void PasswordReminderManager::setSharedInstance(std::unique_ptr<PasswordReminderManager> instance) {
    holder().set(std::move(instance));
}

bool PasswordReminderManager::isRemindPasswordActivated() const {
    return UserDefaults::sharedInstance().boolForKey(kActivatedKey, false);
}

void PasswordReminderManager::setIsRemindPasswordActivated(bool on) {
    UserDefaults::sharedInstance().setValue(kActivatedKey, on);
}

int PasswordReminderManager::passwordRemindTime() const {
    return static_cast<int>(UserDefaults::sharedInstance().integerForKey(kFrequencyKey, defaultRemindDays));
}

void PasswordReminderManager::setPasswordRemindTime(double days) {
    // The fraction is dropped toward zero: 7.9 is stored as 7, and 0.5 as 0.
    UserDefaults::sharedInstance().setValue(kFrequencyKey, static_cast<qint64>(std::trunc(days)));
    emit localizedDescriptionOfNextPasswordChangeDateChanged();
}

QVariantList PasswordReminderManager::availablePasswordReminderDuration() {
    QVariantList rows;
    for (const Period& period : kPeriods) {
        // Translation happens on each call, so the rows follow the language in use at that moment.
        rows.append(QVariantMap{
            {QStringLiteral("description"), LocaleManager::translate(QString::fromLatin1(period.description))},
            {QStringLiteral("time"), QString::number(period.days)}});
    }
    return rows;
}

int PasswordReminderManager::passwordRemindTimeIndex() const {
    const int days = passwordRemindTime();
    for (size_t i = 0; i < kPeriods.size(); ++i) {
        if (kPeriods[i].days == days)
            return static_cast<int>(i);
    }
    return 0;
}

void PasswordReminderManager::setPasswordRemindTimeIndex(int index) {
    if (index < 0 || static_cast<size_t>(index) >= kPeriods.size())
        return;
    // Going through the day setter also emits the signal for the next change date. Row 3, for
    // instance, stores 30 days.
    setPasswordRemindTime(kPeriods[static_cast<size_t>(index)].days);
}

QString PasswordReminderManager::localizedDescriptionOfLastPasswordChangeDate() const {
    const QDateTime stamp = PasswordClassMain::getPasswordStamp();
    return stamp.isValid() ? DateUtilities::longFormatDescription(stamp) : QString();
}

QString PasswordReminderManager::localizedDescriptionOfNextPasswordChangeDate() const {
    const QDateTime stamp = PasswordClassMain::getPasswordStamp();
    // The invalid stamp is caught before the period is added. The result depends on the period
    // alone, whether or not reminders are switched on.
    return stamp.isValid() ? DateUtilities::longFormatDayOnly(stamp.addDays(passwordRemindTime())) : QString();
}
