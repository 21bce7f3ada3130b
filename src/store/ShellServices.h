#pragma once

#include "store/Error.h"

#include <QString>

#include <memory>

// What the secure store asks of the application shell. The shell installs its implementation at start-up; until
// then (and in tests) the default one only writes to the log: nothing is shown.
class ShellServices {
public:
    virtual ~ShellServices() = default;

    [[nodiscard]] static std::shared_ptr<ShellServices> instance();
    // Replaces the implementation (nullptr restores the default one).
    static void setInstance(std::shared_ptr<ShellServices> services);

    // A critical alert with one "OK" button, without waiting for the user; both texts are translated by the
    // shell, and a message that mentions "RootUserDocument" is dropped.
    virtual void displayCriticalWithTitle(const QString& title, const QString& message);
    // A warning alert with one "OK" button.
    virtual void displayWarningWithTitle(const QString& title, const QString& message);
    // The application's standard alert for an error.
    virtual void presentError(const Error& error);
    // Closes the sheet of the main window, if any.
    virtual void closeSheet() {}
};
