#include "common/TestSupport.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "store/files/EncFileManagement.h"
#include "store/errors/EncryptionError.h"
#include "store/errors/ErrorManagement.h"
#include "store/services/ShellServices.h"
#include "store/errors/TimeWatcher.h"

#include <QDir>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Keeps alerts and presented errors in separate lists, because the policy under test chooses
// between the two.
struct RecordingShell : ShellServices {
    QStringList alerts;
    QList<Error> presented;
    // The thread of the latest call, from which a test can tell that a dialog came from the main
    // thread.
    QThread* thread = nullptr;
    void displayCriticalWithTitle(const QString& title, const QString& message) override {
        alerts << title + QStringLiteral(" | ") + message;
        thread = QThread::currentThread();
    }
    void presentError(const Error& error) override {
        presented << error;
        thread = QThread::currentThread();
    }
};

// Collects the log lines written while it exists.
class LogCapture {
public:
    // Lines are shared by all captures, so old ones are cleared before the handler goes in. The
    // lock is held throughout, so a message from another thread waits until the set-up is
    // finished.
    LogCapture() {
        QMutexLocker lock(&mutex());
        lines().clear();
        // Qt takes a plain function pointer here, so the lambda cannot capture anything; that is
        // why the mutex and the lines are reached through static functions.
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            QMutexLocker locker(&mutex());
            lines() << message;
        });
    }
    // Puts the earlier handler back, which means nested captures must end in the reverse order of
    // their creation.
    ~LogCapture() { qInstallMessageHandler(previous_); }
    // Returns a copy made under the lock, so the caller can go through it while other threads keep
    // logging.
    [[nodiscard]] QStringList captured() const {
        QMutexLocker lock(&mutex());
        return lines();
    }

private:
    // Created on first use and not tied to one capture object, so a handler call still in progress
    // finds it valid.
    static QMutex& mutex() {
        static QMutex m;
        return m;
    }
    static QStringList& lines() {
        static QStringList l;
        return l;
    }
    QtMessageHandler previous_ = nullptr;
};

class ErrorManagementTest : public ::testing::Test {
protected:
    void SetUp() override { ShellServices::setInstance(shell); }
    void TearDown() override { ShellServices::setInstance(nullptr); }
    [[nodiscard]] static QStringList reports() {
        return QDir(EncFileManagement::dirLog()).entryList(QDir::Files, QDir::Name);
    }

    testsupport::ScopedHome home;
    std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
};

// The folder name that errorConcernsRootUserDocument() looks for is in the failure reason. That is
// what sends this error to the fixed iCloud alert instead of the ordinary presentation.
const Error rootError(QStringLiteral("FileErrorDomain"), 4,
                      {{Error::FailureReasonKey, QStringLiteral("no such file in rootuserdocument/c_1")}});

} // namespace

TEST_F(ErrorManagementTest, ReportHoldsTimeStampContextAndError) {
    const Error error = EncryptionError::errorSavingDataKey(QStringLiteral("/some/keys"));
    const QString path = ErrorManagement::silentCriticalErrorWithNoDevOption(error, QStringLiteral("save DB"));
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(Paths::cacheLocation()).filePath(QStringLiteral("userIssueLog")));

    const QVariantMap report = PropertyList::readFile(path)->toMap();
    // A QVariantMap returns its keys sorted, so the expected list is in alphabetical order.
    EXPECT_EQ(report.keys(), (QStringList{"context", "error", "timeStamp"}));
    EXPECT_EQ(report.value("context").toString(), QStringLiteral("save DB"));
    EXPECT_TRUE(report.value("error").toString().contains(QStringLiteral("Error savingDataKey at path:/some/keys")));
    const QString stamp = report.value("timeStamp").toString();
    // Date, time and offset from UTC, in the form 2026-01-02 03:04:05 +0000.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}$"))
                    .match(stamp)
                    .hasMatch())
        << stamp.toStdString();
    // The name starts with the very stamp stored inside the report, so both must come from a
    // single reading of the clock.
    EXPECT_EQ(QFileInfo(path).fileName(), stamp + QStringLiteral("-save DB.plist"));

    // A report without context holds only the time stamp.
    const QString bare = ErrorManagement::silentCriticalErrorWithNoDevOption(error, QString());
    // The error was passed here too, yet without a context it is left out along with it.
    EXPECT_EQ(PropertyList::readFile(bare)->toMap().keys(), QStringList{"timeStamp"});
}

TEST_F(ErrorManagementTest, ReportsOfTheSameSecondAreAllKept) {
    const Error error = EncryptionError::errorUserNeedToAuthenticate();
    QStringList paths;
    // Three quick calls with the same context would normally share a stamp and therefore a name,
    // so something more has to keep the files apart.
    for (int i = 0; i < 3; ++i)
        paths << ErrorManagement::silentCriticalErrorWithNoDevOption(error, QStringLiteral("writeDictToFile"));
    // The set drops duplicates, so a size of 3 means that three different paths were returned; the
    // next line confirms that three files exist.
    EXPECT_EQ(QSet<QString>(paths.begin(), paths.end()).size(), 3);
    EXPECT_EQ(reports().size(), 3);

    // A context never leaves the report directory.
    const QString odd = ErrorManagement::silentCriticalErrorWithNoDevOption(error, QStringLiteral("../../escape"));
    EXPECT_EQ(QFileInfo(odd).absolutePath(), EncFileManagement::dirLog());
}

TEST_F(ErrorManagementTest, DisplayPolicy) {
    const Error plain = EncryptionError::errorDocumentFileIsMissing();
    {
        // iCloud setting off: a report and a banner of nine lines, nothing shown.
        LogCapture log;
        ErrorManagement::displayCriticalError(plain, QStringLiteral("encryptAndWrite"));
        const QStringList lines = log.captured();
        // Asserted, since the loop and the index 4 below rely on all nine lines being there.
        ASSERT_EQ(lines.size(), 9);
        const QRegularExpression rule(QStringLiteral("^.+ \\[Line \\d+\\] #{59}$"));
        // The message stands in the middle at index 4, with four rule lines before it and four
        // after it.
        for (int i : {0, 1, 2, 3, 5, 6, 7, 8})
            EXPECT_TRUE(rule.match(lines[i]).hasMatch()) << lines[i].toStdString();
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^.+ \\[Line \\d+\\] Critical error : .*Document File is missing"))
                .match(lines[4])
                .hasMatch());
        EXPECT_EQ(reports().size(), 1);
        EXPECT_TRUE(shell->alerts.isEmpty());
        EXPECT_TRUE(shell->presented.isEmpty());
    }

    // From here on errors are shown as well: one about the root user document as a fixed alert,
    // any other through presentError().
    UserDefaults::sharedInstance().setValue(QStringLiteral("iCloudActivated"), true);
    ErrorManagement::displayCriticalError(rootError, QStringLiteral("coordonateReadDict"));
    ASSERT_EQ(shell->alerts.size(), 1);
    EXPECT_TRUE(shell->alerts[0].endsWith(
        QStringLiteral("You iCloud's device service is not working properly, please reboot your device")));
    ErrorManagement::displayCriticalError(plain, QStringLiteral("encryptAndWrite"));
    ASSERT_EQ(shell->presented.size(), 1);
    EXPECT_EQ(shell->presented[0].code(), 5);
    // One report from the block with the setting off and two from the calls since, so reports do
    // not depend on the setting.
    EXPECT_EQ(reports().size(), 3);

    // From another thread the dialog comes from the main thread, after the caller went on.
    std::thread([] { ErrorManagement::displayCriticalError(rootError, QStringLiteral("background")); }).join();
    // If the call waited for the main thread, join() would never return, because that same thread
    // is sitting in it.
    ASSERT_TRUE(testsupport::waitUntil([this] { return shell->alerts.size() == 2; }));
    EXPECT_EQ(shell->thread, QThread::currentThread());
}

TEST_F(ErrorManagementTest, MessagesAndSilentErrors) {
    LogCapture log;
    // This variant leaves no trace at all, in contrast to silentCriticalErrorWithNoDevOption(),
    // which writes a report.
    ErrorManagement::silentCriticalError(rootError, QStringLiteral("nothing"));
    EXPECT_TRUE(reports().isEmpty());
    EXPECT_TRUE(log.captured().isEmpty());

    ErrorManagement::promptMessage(QStringLiteral("hello"));
    ErrorManagement::displayCriticalErrorMessage(QStringLiteral("broken"));
    ErrorManagement::raiseWarningPreventingCurrentAction();
    ErrorManagement::displayErrorNoMailAvailable();
    bool completed = false;
    // With a completion handler, the error is shown as an alert even though the iCloud setting was
    // not turned on here. The context goes in front of the message text.
    ErrorManagement::displayCriticalError(EncryptionError::errorKeyConflictingForDevice(QStringLiteral("D1")),
                                          QStringLiteral("Decoy Safe"), [&] { completed = true; });
    // Read straight after the call without waiting, so the handler must have run before the call
    // returned.
    EXPECT_TRUE(completed);
    ASSERT_EQ(shell->alerts.size(), 5);
    EXPECT_EQ(shell->alerts[0], QStringLiteral("Notice | hello"));
    EXPECT_EQ(shell->alerts[1], QStringLiteral("Unexpected Error | broken"));
    EXPECT_TRUE(shell->alerts[2].startsWith(QStringLiteral("Warning | This operation cannot be completed")));
    EXPECT_TRUE(shell->alerts[3].startsWith(QStringLiteral("Error | This device cannot send emails.")));
    EXPECT_TRUE(shell->alerts[4].startsWith(QStringLiteral("Unexpected Error | Decoy Safe : ")));
    EXPECT_TRUE(shell->alerts[4].contains(QStringLiteral("New Key for deviceD1 is in conflict")));
    // Only the call with an Error wrote a report; the four plain messages before it did not.
    EXPECT_EQ(reports().size(), 1);
}

TEST_F(ErrorManagementTest, RootUserDocumentTest) {
    // The match ignores case and accents and looks at more than one field: the first error has the
    // name in its failure reason, the second as RÖÖTUSERDOCUMENT in its description.
    EXPECT_TRUE(ErrorManagement::errorConcernsRootUserDocument(rootError));
    EXPECT_TRUE(ErrorManagement::errorConcernsRootUserDocument(
        Error(QStringLiteral("d"), 1, {{Error::DescriptionKey, QStringLiteral("in RÖÖTUSERDOCUMENT")}})));
    EXPECT_FALSE(ErrorManagement::errorConcernsRootUserDocument(EncryptionError::errorDocumentFileIsMissing()));
}

TEST_F(ErrorManagementTest, EncryptionErrorTable) {
    struct Case {
        Error error;
        int code;
        QString message;
    };
    // Given in UTC, so the date inside the message for code 3 does not change with the machine's
    // time zone.
    const QDateTime created(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    // Messages are compared character by character, including odd spelling and spaces at either
    // end. Code 11 belongs to two different errors, so the code alone does not identify one.
    const Case cases[] = {
        {EncryptionError::errorNoEncryptionKeyAvailableNeedRestart(), 1,
         "No encryption key is available for this device! Please restart the application"},
        {EncryptionError::errorUserNeedToAuthenticate(), 2, "User need to authenticate"},
        {EncryptionError::errorNoEncryptionKeyAvailableForDevice("DEV", created), 3,
         "No encryption key is available for this item\n(device ID:DEV, created:2026-01-02 03:04:05 UTC)"},
        {EncryptionError::errorNotAuthenticatedNeedRestart(), 4,
         "Your are not authenticated, please restart your application"},
        {EncryptionError::errorDocumentFileIsMissing(), 5, "Document File is missing"},
        {EncryptionError::errorDataKeyUserNotAuthenticated(), 6,
         "Error : DataKey cannot be saved. User is not authentificated"},
        {EncryptionError::errorDataKeyCannotSaveEmptyDataKey(), 7, "Error: Cannot save empty dataKeys "},
        {EncryptionError::errorSavingDataKey("/p"), 8, "Error savingDataKey at path:/p : old key will be restored"},
        {EncryptionError::errorSavingDataKeyFatal(), 9,
         "The system couldn't restore the DataKeys, all your current data will be LOST"},
        {EncryptionError::errorKeyConflictingForDevice("X"), 10,
         "New Key for deviceX is in conflict with an existing local key. \n Please contact the support."},
        {EncryptionError::errorDataKeyEncryptionChangeWithNoMasterKey(), 11,
         " ChangeDataKeyEncryptionFromOldMasterKey  oldMasterKey is empty. \n Please contact the support."},
        {EncryptionError::errorKeyNotReadableForDevice("X"), 11, "key linked to device:X is not readable"},
        {EncryptionError::errorAddKeyDataKeyEmpty(), 12, "datakey is empty"},
        {EncryptionError::errorAddKeyDeviceIDEmpty(), 13, "deviceId is empty"},
        {EncryptionError::errorDataKeyMissingInDefaultContext(), 14,
         " No data key found for this item in the default context. \n Please contact the support."},
        {EncryptionError::errorInsertingKeyInAnEmptyDataKeyStorage(), 20,
         "Error Inserting key in an empty DataKey Storage. \n Please contact the support."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.error.domain(), QStringLiteral("BVErrorDomain"));
        EXPECT_EQ(c.error.code(), c.code);
        // The message is the only entry, so code reading the standard description key finds
        // nothing there.
        EXPECT_EQ(c.error.userInfo().keys(), QStringList{"errorMessage"});
        EXPECT_EQ(c.error.userInfo().value("errorMessage").toString(), c.message);
    }
}

TEST_F(ErrorManagementTest, LogLineFormAndStopwatch) {
    LogCapture log;
    QV_LOG(QStringLiteral("message text"));
    // Has to stay directly below the QV_LOG line, because it works out that line's number by
    // subtracting one.
    const int line = __LINE__ - 1;
    // Made while stopwatches are switched off, so it is inactive and its step writes nothing.
    TimeWatcher off = TimeWatcher::timeWatcherInContext(QStringLiteral("sync"));
    off.logTimeSinceLastLogWithStep(QStringLiteral("ignored"));
    EXPECT_FALSE(off.isActive());

    TimeWatcher::setEnabled(true);
    TimeWatcher on = TimeWatcher::timeWatcherInContext(QStringLiteral("sync"));
    on.logTimeSinceLastLogWithStep(QStringLiteral("step"));
    // The switch is static and would carry over into other tests. It is turned off before the
    // first assertion, which might otherwise leave the test early.
    TimeWatcher::setEnabled(false);

    const QStringList lines = log.captured();
    // One line from QV_LOG and one from the active stopwatch; a third would mean that the inactive
    // one had written.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("LogLineFormAndStopwatch")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" [Line %1] message text").arg(line))) << lines[0].toStdString();
    // A step is logged as two numbers with six decimals, for example "sync: step:
    // 0.000012-0.000034".
    EXPECT_TRUE(QRegularExpression(QStringLiteral(" \\[Line \\d+\\] sync: step: \\d+\\.\\d{6}-\\d+\\.\\d{6}$"))
                    .match(lines[1])
                    .hasMatch())
        << lines[1].toStdString();
}
