#pragma once

#include "shell/preferences/PreferencesViewController.h"

#include <QList>

class QCheckBox;
class QComboBox;

// The advanced security pane: when the safe locks by itself (idle time, sleep, screen lock), whether and when
// copied passwords are cleared from the clipboard, and what is copied before an item's web address opens. Every
// control writes its setting at once.
class AdvancedSecurityPreferenceViewController : public PreferencesViewController {
    Q_OBJECT
public:
    // Setting keys and their defaults when absent.
    static inline const QString IsTimeAutoLockKey = QStringLiteral("isTimeAutoLockActivated");
    static inline const QString IsSleepAutoLockKey = QStringLiteral("isSleepAutoLockActivated");
    static inline const QString IsScreenSaverAutoLockKey = QStringLiteral("isScreenSaverAutoLockActivated");
    static inline const QString IdleTimeKey = QStringLiteral("idleTime");
    static inline const QString IsClearPasswordKey = QStringLiteral("isClearPasswordOptionActivated");
    static inline const QString ClearingPeriodKey = QStringLiteral("clearingPeriodInSecond");
    static inline const QString CopyOptionKey = QStringLiteral("copyOption");
    static inline const QString CopyOptionOnURLOpeningKey = QStringLiteral("copyOptionOnURLOpening");
    static constexpr int kDefaultIdleSeconds = 30;
    static constexpr int kDefaultClearingSeconds = 30;

    // One choice of a period pop-up.
    struct PeriodRow {
        int seconds = 0;
        QString description;
    };
    // The periods offered for the idle time and the clipboard, with the stored value placed among them: the
    // older 360 and 960 read as the 5 and 15 minute rows, any other unknown value gets a row of its own.
    // (A minimal table of this pane's own until the application-wide period tables are available.)
    [[nodiscard]] static QList<PeriodRow> periodRows(int storedSeconds);
    // The row that shows the stored value.
    [[nodiscard]] static int indexOfStoredPeriod(const QList<PeriodRow>& rows, int storedSeconds);

    explicit AdvancedSecurityPreferenceViewController(QWidget* parent = nullptr);

    [[nodiscard]] QString identifier() const override { return QStringLiteral("AdvancedSecurity"); }
    [[nodiscard]] QIcon toolbarItemImage() const override;
    [[nodiscard]] QString toolbarItemLabel() const override;

    [[nodiscard]] QCheckBox* timeLockBox() const { return timeLock_; }
    [[nodiscard]] QComboBox* idleTimePopup() const { return idleTime_; }
    [[nodiscard]] QCheckBox* sleepLockBox() const { return sleepLock_; }
    [[nodiscard]] QCheckBox* screenLockBox() const { return screenLock_; }
    [[nodiscard]] QCheckBox* clearClipboardBox() const { return clearClipboard_; }
    [[nodiscard]] QComboBox* clearingPeriodPopup() const { return clearingPeriod_; }
    [[nodiscard]] QCheckBox* copyOptionBox() const { return copyOption_; }
    [[nodiscard]] QComboBox* copyChoicePopup() const { return copyChoice_; }

private:
    QCheckBox* boolSetting(const QString& text, const QString& key, bool defaultValue);
    QComboBox* periodSetting(const QString& key, int defaultSeconds);

    QCheckBox* timeLock_ = nullptr;
    QComboBox* idleTime_ = nullptr;
    QCheckBox* sleepLock_ = nullptr;
    QCheckBox* screenLock_ = nullptr;
    QCheckBox* clearClipboard_ = nullptr;
    QComboBox* clearingPeriod_ = nullptr;
    QCheckBox* copyOption_ = nullptr;
    QComboBox* copyChoice_ = nullptr;
};
