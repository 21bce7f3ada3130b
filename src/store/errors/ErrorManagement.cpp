/*
 * Shows errors and notices to the user and stores error reports as property lists in the log
 * directory. The message methods all go through displayMessage() to the shell service.
 * displayCriticalError() without a completion moves to the main thread, writes a report, and then
 * logs the error, shows a reboot hint or hands the error to the shell, depending on the iCloud
 * setting and the error's texts. The report writer holds a mutex while it picks a name and writes.
 */
#include "store/errors/ErrorManagement.h"

#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "store/files/EncFileManagement.h"
#include "store/services/ShellServices.h"
#include "store/services/SyncServices.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QThread>

namespace {
QString tr(const char* text) {
    return QCoreApplication::translate("Localizable", text);
}

// The date as "2026-12-17 02:40:05 +0000": date, time to the second and offset from UTC.
QString dateDescription(const QDateTime& now) {
    // The sign is taken from the offset and the digits from its absolute value, so that the sign
    // is not repeated in the minutes: -12600 seconds are 210 minutes and give "-0330".
    const int offset = now.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) +
           QStringLiteral("%1%2%3")
               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// A context names the report file: it must stay one file name inside the report directory.
QString fileNamePart(QString text) {
    // Separators go first, then a leading dot: "../log" becomes ".._log" and then "_._log".
    text.replace(QLatin1Char('/'), QLatin1Char('_'));
    text.replace(QChar(0), QLatin1Char('_'));
    if (text.startsWith(QLatin1Char('.')))
        text.replace(0, 1, QLatin1Char('_'));
    return text;
}

QMutex reportMutex;

// Without an application object there is no thread to switch to, so the caller counts as being on
// the main one. This also keeps the null instance away from invokeMethod().
bool isMainThread() {
    return QCoreApplication::instance() == nullptr ||
           QThread::currentThread() == QCoreApplication::instance()->thread();
}
} // namespace

ErrorManagement& ErrorManagement::sharedInstance() {
    static ErrorManagement instance;
    return instance;
}

void ErrorManagement::displayMessage(const QString& message, const QString& title) {
    ShellServices::instance()->displayCriticalWithTitle(title, message);
}

void ErrorManagement::displayCriticalErrorMessage(const QString& message) {
    displayMessage(message, tr("Unexpected Error"));
}

void ErrorManagement::displayCriticalErrorWithMessage(const QString& message) {
    // The message itself is the lookup key, and a text without a translation comes back unchanged.
    // Composed messages can therefore pass through here too.
    displayMessage(QCoreApplication::translate("Localizable", message.toUtf8().constData()), tr("Unexpected Error"));
}

void ErrorManagement::displayCriticalErrorWithMessage(const QString& message, const std::function<void()>& completion) {
    displayCriticalErrorWithMessage(message);
    // Runs as soon as the display call returns; an empty function is skipped.
    if (completion)
        completion();
}

void ErrorManagement::promptMessage(const QString& message) {
    displayMessage(message, tr("Notice"));
}

void ErrorManagement::displayErrorNoMailAvailable() {
    displayMessage(tr("This device cannot send emails. Please set up an account."), tr("Error"));
}

void ErrorManagement::raiseWarningPreventingCurrentAction() {
    displayMessage(tr("This operation cannot be completed because of other action in progress. Try later"),
                   tr("Warning"));
}

QString ErrorManagement::silentCriticalErrorWithNoDevOption(const Error& error, const QString& context) {
    const QString stamp = dateDescription(QDateTime::currentDateTime());
    QVariantMap report{{QStringLiteral("timeStamp"), stamp}};
    // The error is stored only together with a context. A null context leaves just the time stamp,
    // while an empty one that is not null keeps both entries.
    if (!context.isNull()) {
        report.insert(QStringLiteral("context"), context);
        if (!error.isNull())
            report.insert(QStringLiteral("error"), error.userInfoDescription());
    }
    const QString directory = EncFileManagement::dirLog();
    if (directory.isEmpty())
        return {};

    // Two reports of one context in the same second get distinct names instead of replacing each other.
    QMutexLocker lock(&reportMutex);
    const QString base = QStringLiteral("%1-%2").arg(stamp, fileNamePart(context));
    QString path = QDir(directory).filePath(base + QStringLiteral(".plist"));
    // The first report has no number, the second ends in "-2.plist", the third in "-3.plist". The
    // lock covers this search and the write below; otherwise two threads could find the same name
    // free.
    for (int index = 2; QFileInfo::exists(path); ++index)
        path = QDir(directory).filePath(QStringLiteral("%1-%2.plist").arg(base).arg(index));
    QString writeError;
    if (!PropertyList::writeFile(path, report, &writeError)) {
        // Never reported in turn: a full disk must not start a chain of reports.
        QV_WARN(QStringLiteral("Error report not written at %1: %2").arg(path, writeError));
        return {};
    }
    return path;
}

void ErrorManagement::silentCriticalError(const Error&, const QString&) {}

void ErrorManagement::displayCriticalError(const Error& error, const QString& context) {
    if (!isMainThread()) {
        // The lambda copies error and context because it runs after this call has returned. On the
        // main thread the same method starts again and passes the check, so the report is written
        // there, and only once.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [error, context] { displayCriticalError(error, context); },
            Qt::QueuedConnection);
        return;
    }
    // A report that cannot be written is logged by the writer and not reported again.
    (void)silentCriticalErrorWithNoDevOption(error, context);
    displayCriticalErrorOnMainThread(error);
}

void ErrorManagement::displayCriticalErrorOnMainThread(const Error& error) {
    // With the iCloud setting off the error goes only to the log, framed by four lines of 59 signs
    // above and below, and nothing is shown to the user.
    if (!SyncServices::instance()->iCloudSettingActivated()) {
        const QString rule(59, QLatin1Char('#'));
        for (int i = 0; i < 4; ++i)
            QV_WARN(rule);
        QV_WARN(QStringLiteral("Critical error : %1").arg(error.description()));
        for (int i = 0; i < 4; ++i)
            QV_WARN(rule);
        return;
    }
    // Tested before the general case, so that the user gets the reboot hint instead of the error
    // itself.
    if (errorConcernsRootUserDocument(error)) {
        displayCriticalErrorMessage(
            tr("You iCloud's device service is not working properly, please reboot your device"));
        return;
    }
    ShellServices::instance()->presentError(error);
}

bool ErrorManagement::errorConcernsRootUserDocument(const Error& error) {
    // Case and diacritics do not count.
    const auto folded = [](const QString& text) {
        // Form D splits an accented letter into its base letter and a non-spacing mark. Dropping
        // the marks makes "RöotUserDocument" match the plain needle.
        QString decomposed = text.normalized(QString::NormalizationForm_D);
        QString plain;
        plain.reserve(decomposed.size());
        for (const QChar ch : decomposed)
            if (ch.category() != QChar::Mark_NonSpacing)
                plain.append(ch);
        return plain;
    };
    const QString needle = QStringLiteral("RootUserDocument");
    // The details are searched as one text with keys and values, so a file path that contains the
    // name is enough for a match.
    for (const QString& text :
         {error.localizedDescription(), error.localizedFailureReason(), error.userInfoDescription()})
        if (folded(text).contains(needle, Qt::CaseInsensitive))
            return true;
    return false;
}

void ErrorManagement::displayCriticalError(const Error& error, const QString& context,
                                           const std::function<void()>& completion) {
    // The context serves as a translation key here, while the report below stores it untranslated.
    // Unlike the overload without a completion, this one stays on the calling thread and shows its
    // message whatever the iCloud setting is.
    const QString message = QStringLiteral("%1 : %2").arg(
        QCoreApplication::translate("Localizable", context.toUtf8().constData()), error.description());
    (void)silentCriticalErrorWithNoDevOption(error, context);
    displayCriticalErrorWithMessage(message, completion);
}
