/*
 * Handles messages and errors without any user interface by writing them to the log, and answers
 * time settings from the user defaults. Nothing here waits for the user: a question with buttons
 * is answered at once.
 */
#include "store/services/ShellServices.h"

#include "platform/Log.h"
#include "platform/UserDefaults.h"

void ShellServices::displayCriticalWithTitle(const QString& title, const QString& message) {
    QV_LOG(QStringLiteral("%1: %2").arg(title, message));
}

void ShellServices::displayWarningWithTitle(const QString& title, const QString& message) {
    QV_LOG(QStringLiteral("%1: %2").arg(title, message));
}

void ShellServices::displayInformationWithTitle(const QString& title, const QString& message,
                                                const QStringList& buttons, bool warning,
                                                const std::function<void(int)>& completion) {
    (void)warning;
    QV_LOG(QStringLiteral("%1: %2").arg(title, message));
    // Answers with the index of the last button, before this function returns: three buttons give
    // 2, an empty list gives -1.
    if (completion)
        completion(int(buttons.size()) - 1);
}

void ShellServices::presentError(const Error& error) {
    QV_LOG(error.description());
}

QString ShellServices::getCurrentTimeForPersistentKey(const QString& key) const {
    // The default for keys not named below.
    QString fallback = QStringLiteral("0");
    if (key == QLatin1String("backupReminder"))
        fallback = QStringLiteral("14");
    else if (key == QLatin1String("autoLockTime"))
        fallback = QStringLiteral("360");
    else if (key == QLatin1String("sharingAvailable"))
        fallback = QStringLiteral("1440");
    else if (key == QLatin1String("passwordChangeFrequency"))
        fallback = QStringLiteral("30");
    // An empty stored value counts as not set, so "autoLockTime" then gives "360". The stored text
    // is returned without checking that it is a number.
    const QString stored = UserDefaults::sharedInstance().stringForKey(key);
    return stored.isEmpty() ? fallback : stored;
}
