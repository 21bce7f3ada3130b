#pragma once

#include "platform/NotificationCenter.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <memory>

// The settings of the reminder to change the main passcode ("isRemindPasswordActivated", off when nothing is
// stored; "passwordChangeFrequency", the period in whole days, 30 when nothing is stored) and the texts of the
// last and next change dates that the preferences show. Main thread only.
class PasswordReminderManager : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultRemindDays = 30;

    PasswordReminderManager();
    ~PasswordReminderManager() override;

    static PasswordReminderManager& sharedInstance();
    // Replaces the shared instance (tests); nullptr makes the next call build a fresh one.
    static void setSharedInstance(std::unique_ptr<PasswordReminderManager> instance);

    [[nodiscard]] bool isRemindPasswordActivated() const;
    void setIsRemindPasswordActivated(bool on);

    // The period in days.
    [[nodiscard]] int passwordRemindTime() const;
    // Stores the whole part of `days`.
    void setPasswordRemindTime(double days);

    // The selectable periods: rows {"description": translated text, "time": days as text} of 1, 7, 14, 30, 90
    // and 180 days.
    [[nodiscard]] static QVariantList availablePasswordReminderDuration();
    // The row of the current period; 0 when no row has it.
    [[nodiscard]] int passwordRemindTimeIndex() const;
    // Sets the period to that row's days; an index outside the rows changes nothing.
    void setPasswordRemindTimeIndex(int index);

    // The main passcode's last change in the long date format; empty when it never changed.
    [[nodiscard]] QString localizedDescriptionOfLastPasswordChangeDate() const;
    // That date plus the period, day only; empty when it never changed.
    [[nodiscard]] QString localizedDescriptionOfNextPasswordChangeDate() const;

signals:
    void localizedDescriptionOfLastPasswordChangeDateChanged();
    void localizedDescriptionOfNextPasswordChangeDateChanged();

private:
    NotificationObserver passwordTypeObserver_;
};
