#pragma once

#include "store/errors/Error.h"
#include "store/services/ReplaceableService.h"

#include <QString>
#include <QStringList>

#include <functional>

#include <memory>

// What the secure store asks of the application shell. The shell installs its implementation at start-up; until
// then (and in tests) the default one only writes to the log: nothing is shown.
class ShellServices : public ReplaceableService<ShellServices> {
public:
    virtual ~ShellServices() = default;
    // instance() and setInstance() come from ReplaceableService.

    // A critical alert with one "OK" button, without waiting for the user; both texts are translated by the
    // shell, and a message that mentions "RootUserDocument" is dropped.
    virtual void displayCriticalWithTitle(const QString& title, const QString& message);
    // A warning alert with one "OK" button.
    virtual void displayWarningWithTitle(const QString& title, const QString& message);
    // An alert with the given buttons, the last one in the cancel position; `completion` (may be empty) gets the
    // index of the button pressed. The default shows nothing and answers the cancel button at once.
    virtual void displayInformationWithTitle(const QString& title, const QString& message, const QStringList& buttons,
                                             bool warning, const std::function<void(int pressed)>& completion);
    // The application's standard alert for an error.
    virtual void presentError(const Error& error);
    // Closes the sheet of the main window, if any.
    virtual void closeSheet() {}
    // The security questions were upgraded: the passcode reset command may be offered again.
    virtual void canPasscodeBeResetDidChange() {}
    // Puts a text on the clipboard through the clipboard guard.
    virtual void setContentIntoPasteBoard(const QString& text) { (void)text; }
    // Opens an address in the browser, first copying the password or login when the settings say so.
    virtual void openURL(const QString& url, const QString& password, const QString& login) {
        (void)url, (void)password, (void)login;
    }
    // Asks the browser extension's helper to restart; the answer is ignored.
    virtual void restartExtensionDaemonServer() {}
    // The user-default text under a period key, or the period table's default: "14" for "backupReminder",
    // "360" for "autoLockTime", "1440" for "sharingAvailable", "30" for
    // "passwordChangeFrequency" (the reminder's default), "0" for any other key.
    [[nodiscard]] virtual QString getCurrentTimeForPersistentKey(const QString& key) const;
};
