#pragma once

#include "store/errors/Error.h"

#include <QString>

#include <functional>

// Central reporting of file-system, database and key failures. Each failure writes a report file into the
// error-report folder and a log line; some also ask the shell for a dialog (see the rules below).
class ErrorManagement {
public:
    static ErrorManagement& sharedInstance();

    // Messages with a title are always shown.
    static void displayMessage(const QString& message, const QString& title);
    static void displayCriticalErrorMessage(const QString& message);
    static void displayCriticalErrorWithMessage(const QString& message);
    // The completion runs at once, on the caller's thread, without waiting for the alert.
    static void displayCriticalErrorWithMessage(const QString& message, const std::function<void()>& completion);
    static void promptMessage(const QString& message);
    static void displayErrorNoMailAvailable();
    static void raiseWarningPreventingCurrentAction();

    // Writes a report and shows nothing. Answers the report's path, empty when it could not be written.
    static QString silentCriticalErrorWithNoDevOption(const Error& error, const QString& context);
    // Drops the error.
    static void silentCriticalError(const Error& error, const QString& context);
    // Writes a report, then on the main thread: with the iCloud setting off a banner in the log; with it on the
    // iCloud message when the error concerns "RootUserDocument", else the shell's error alert.
    static void displayCriticalError(const Error& error, const QString& context);
    [[nodiscard]] static bool errorConcernsRootUserDocument(const Error& error);
    // "<context> : <error description>" as an "Unexpected Error" alert, after writing the report.
    static void displayCriticalError(const Error& error, const QString& context,
                                     const std::function<void()>& completion);

private:
    ErrorManagement() = default;
    static void displayCriticalErrorOnMainThread(const Error& error);
};
