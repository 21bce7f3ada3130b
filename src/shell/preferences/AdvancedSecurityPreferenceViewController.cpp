/*
 * Builds the security settings pane and ties its controls to the user defaults. The constructor
 * reads each setting into a check box or pop-up, connects the control so that a user's change is
 * stored, and lets three of the check boxes enable the pop-up beside them. Values are loaded
 * before the storing connections are made, so opening the pane writes nothing back. Period pop-ups
 * carry seconds as item data, and the list is adapted to the stored value so that an unusual
 * setting remains visible.
 */
#include "shell/preferences/AdvancedSecurityPreferenceViewController.h"

#include "shell/logic/TimePickerModel.h"
#include "shell/translation/ViewTranslation.h"

#include "platform/UserDefaults.h"
#include "store/files/EncFileManagement.h"
#include "store/resources/LocaleManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The value is set first so that the persist step that follows can include it. The result of
// setValue is dropped, and persisting is requested whatever it was.
void store(const QString& key, const QVariant& value) {
    (void)UserDefaults::sharedInstance().setValue(key, value);
    EncFileManagement::persistAppPreferences();
}

// Whole minutes are shown as minutes and the rest as seconds: 60 gives "1 minute", 420 gives "7
// minutes" and 90 stays "90 seconds". Zero is tested first because it would also pass the
// whole-minute test. The number is filled in after translation, so a translated text has to keep
// its %1.
QString describeSeconds(int seconds) {
    if (seconds == 0)
        return LocaleManager::translate(QStringLiteral("Immediately"));
    if (seconds % 60 == 0)
        return seconds == 60 ? LocaleManager::translate(QStringLiteral("1 minute"))
                             : LocaleManager::translate(QStringLiteral("%1 minutes")).arg(seconds / 60);
    return LocaleManager::translate(QStringLiteral("%1 seconds")).arg(seconds);
}

} // namespace

QList<AdvancedSecurityPreferenceViewController::PeriodRow>
AdvancedSecurityPreferenceViewController::periodRows(int storedSeconds) {
    // The shared short-period table ("Immediately" first); a stored value it lacks gets a row of its own.
    QList<PeriodRow> rows;
    for (const TimePeriod& period : TimePickerModel::timePickerShortPeriodWithNever(false, false))
        rows.append({period.time.toInt(), period.description});
    // The search goes through indexOfStoredPeriod so that an old 360 matches an existing 300 row
    // and adds no second one.
    if (indexOfStoredPeriod(rows, storedSeconds) < 0) {
        // A value this list does not hold is shown as it is, never replaced by another row.
        auto at =
            std::find_if(rows.begin(), rows.end(), [&](const PeriodRow& row) { return row.seconds > storedSeconds; });
        // The new row goes before the first longer period, or at the end when there is none.
        // Between rows of 30 and 60 seconds, a stored 45 would land in the middle, so an ascending
        // list stays ascending.
        rows.insert(at, {storedSeconds, describeSeconds(storedSeconds)});
    }
    return rows;
}

// Returns the first matching row or -1. The -1 tells periodRows to add a row, while periodSetting
// turns it into row 0.
int AdvancedSecurityPreferenceViewController::indexOfStoredPeriod(const QList<PeriodRow>& rows, int storedSeconds) {
    // Earlier versions stored 360 and 960 seconds for the "5 minutes" and "15 minutes" rows.
    const int seconds = storedSeconds == 360 ? 300 : storedSeconds == 960 ? 900 : storedSeconds;
    for (int index = 0; index < rows.size(); ++index) {
        if (rows.at(index).seconds == seconds)
            return index;
    }
    return -1;
}

AdvancedSecurityPreferenceViewController::AdvancedSecurityPreferenceViewController(QWidget* parent)
    : PreferencesViewController(parent) {
    setObjectName(QStringLiteral("AdvancedSecurityPreferenceViewController"));

    auto* lock = new QGroupBox(QStringLiteral("Automatic lock"), this);
    timeLock_ = boolSetting(QStringLiteral("Lock after a period of inactivity:"), IsTimeAutoLockKey, true);
    idleTime_ = periodSetting(IdleTimeKey, kDefaultIdleSeconds);
    idleTime_->setObjectName(QStringLiteral("idleTimePopup"));
    // The toggled signal reports changes, not the starting state, so the pop-up's first enabled
    // state has to be set by hand. The two other pairs of check box and pop-up below do the same.
    idleTime_->setEnabled(timeLock_->isChecked());
    connect(timeLock_, &QCheckBox::toggled, idleTime_, &QComboBox::setEnabled);
    sleepLock_ = boolSetting(QStringLiteral("Lock when the computer goes to sleep"), IsSleepAutoLockKey, true);
    screenLock_ = boolSetting(QStringLiteral("Lock when the screen saver starts or the screen locks"),
                              IsScreenSaverAutoLockKey, true);
    auto* idleRow = new QHBoxLayout;
    idleRow->addWidget(timeLock_);
    idleRow->addWidget(idleTime_);
    idleRow->addStretch(1);
    auto* lockLayout = new QVBoxLayout(lock);
    // The row has no parent until it is added here; its widgets then move from the pane into the
    // group box.
    lockLayout->addLayout(idleRow);
    lockLayout->addWidget(sleepLock_);
    lockLayout->addWidget(screenLock_);

    auto* clipboard = new QGroupBox(QStringLiteral("Clipboard"), this);
    clearClipboard_ =
        boolSetting(QStringLiteral("Clear copied passwords from the clipboard:"), IsClearPasswordKey, true);
    clearingPeriod_ = periodSetting(ClearingPeriodKey, kDefaultClearingSeconds);
    clearingPeriod_->setObjectName(QStringLiteral("clearingPeriodPopup"));
    clearingPeriod_->setEnabled(clearClipboard_->isChecked());
    connect(clearClipboard_, &QCheckBox::toggled, clearingPeriod_, &QComboBox::setEnabled);
    auto* clipboardRow = new QHBoxLayout(clipboard);
    clipboardRow->addWidget(clearClipboard_);
    clipboardRow->addWidget(clearingPeriod_);
    clipboardRow->addStretch(1);

    auto* addresses = new QGroupBox(QStringLiteral("Web addresses"), this);
    copyOption_ = boolSetting(QStringLiteral("Before opening an address, copy the item's"), CopyOptionKey, false);
    copyChoice_ = new QComboBox(this);
    copyChoice_->setObjectName(QStringLiteral("copyChoicePopup"));
    // The item data is what gets stored and the translated text is just shown, so the saved choice
    // does not depend on the language.
    copyChoice_->addItem(LocaleManager::translate(QStringLiteral("Password")), QStringLiteral("passCopy"));
    copyChoice_->addItem(LocaleManager::translate(QStringLiteral("Login")), QStringLiteral("loginCopy"));
    const QString choice =
        UserDefaults::sharedInstance().stringForKey(CopyOptionOnURLOpeningKey, QStringLiteral("passCopy"));
    // A stored value other than "loginCopy" shows the password row, without being rewritten.
    copyChoice_->setCurrentIndex(choice == QStringLiteral("loginCopy") ? 1 : 0);
    copyChoice_->setEnabled(copyOption_->isChecked());
    connect(copyOption_, &QCheckBox::toggled, copyChoice_, &QComboBox::setEnabled);
    // The activated signal comes from a user's choice and not from setCurrentIndex, so selecting a
    // row in code stores nothing. It also fires when the user picks the current row again.
    connect(copyChoice_, &QComboBox::activated, this,
            [this](int index) { store(CopyOptionOnURLOpeningKey, copyChoice_->itemData(index)); });
    auto* addressRow = new QHBoxLayout(addresses);
    addressRow->addWidget(copyOption_);
    addressRow->addWidget(copyChoice_);
    addressRow->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(14);
    layout->addWidget(lock);
    layout->addWidget(clipboard);
    layout->addWidget(addresses);
    layout->addStretch(1);
    ViewTranslation::translateView(this);
}

// The key doubles as the object name, so a box can be found by the setting it controls. The box is
// checked before it is connected; the other way round, loading a value that differs from the box's
// initial unchecked state would store it again.
QCheckBox* AdvancedSecurityPreferenceViewController::boolSetting(const QString& text, const QString& key,
                                                                 bool defaultValue) {
    auto* box = new QCheckBox(text, this);
    box->setObjectName(key);
    box->setChecked(UserDefaults::sharedInstance().boolForKey(key, defaultValue));
    connect(box, &QCheckBox::toggled, this, [key](bool on) { store(key, on); });
    return box;
}

// Fills the pop-up from the stored seconds, or from the default when the setting is absent. That
// default is shown but not written until the user picks a row.
QComboBox* AdvancedSecurityPreferenceViewController::periodSetting(const QString& key, int defaultSeconds) {
    auto* popup = new QComboBox(this);
    const int stored = int(UserDefaults::sharedInstance().integerForKey(key, defaultSeconds));
    const QList<PeriodRow> rows = periodRows(stored);
    for (const PeriodRow& row : rows)
        popup->addItem(row.description, row.seconds);
    // A stored 360 selects the 300-second row but stays 360 in the settings until the user picks a
    // row, which then stores that row's own seconds.
    popup->setCurrentIndex(qMax(0, indexOfStoredPeriod(rows, stored)));
    // The lambda keeps a copy of the key, because the caller's string may be gone when the signal
    // arrives. The pop-up pointer stays good since the pop-up is itself the sender.
    connect(popup, &QComboBox::activated, this, [popup, key](int index) { store(key, popup->itemData(index)); });
    return popup;
}

QIcon AdvancedSecurityPreferenceViewController::toolbarItemImage() const {
    return iconNamed(QStringLiteral("MacSettings_Security"), {QStringLiteral("Icon_unknownThief")});
}

QString AdvancedSecurityPreferenceViewController::toolbarItemLabel() const {
    return LocaleManager::translate(QStringLiteral("Advanced Security"));
}
