/*
 * Feeds OpenedItemRouter::handleArgument with share links and file paths and checks what comes
 * out: a call to the sharing or backup service, a file kept in the temporary import folder, or an
 * alert. The recording services are installed as the process-wide instances and write their calls
 * into lists that the tests compare. Whether the safe counts as open is steered through the master
 * key alone, set by open() and cleared by passing nullopt. That key outlives a test, so the
 * fixture's destructor clears it along with the service instances.
 */
#include "ShellFixture.h"

#include "shell/services/BackupServices.h"
#include "shell/services/OpenedItemRouter.h"
#include "shell/services/SharingServices.h"

#include "store/crypto/MasterKeyManagement.h"
#include "store/files/EncFileManagement.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Takes links whose objectId is "good"; writes down what the router asks of sharing and backups.
class RecordingSharing : public SharingServices {
public:
    QStringList calls;
    bool pending = false;
    bool setPendingShareLink(const QString& link) override {
        // A refused link leaves no entry in calls, so an empty list in a test means that neither
        // this nor the sheet was accepted or opened.
        if (!link.contains(QLatin1String("objectId=good")))
            return false;
        pending = true;
        calls << QStringLiteral("pending");
        return true;
    }
    [[nodiscard]] bool hasPendingShareImport() const override { return pending; }
    void showShareImportSheet() override { calls << QStringLiteral("importSheet"); }
};

class RecordingBackup : public BackupServices {
public:
    QStringList restored;
    // Keeps the bare file name, since the folder part is a temporary directory that differs from
    // run to run.
    void showRestoreSheet(const QString& file) override { restored << QFileInfo(file).fileName(); }
};

class OpenedItemRouterTest : public ShellFixture {
protected:
    OpenedItemRouterTest() {
        SharingServices::setInstance(sharing_);
        BackupServices::setInstance(backup_);
    }
    ~OpenedItemRouterTest() override {
        SharingServices::setInstance(nullptr);
        BackupServices::setInstance(nullptr);
        MasterKeyManagement::sharedInstance().setMasterKey(std::nullopt);
    }

    static void open() {
        // The content of the key plays no part in these tests; having one set is what makes the
        // safe open.
        const QByteArray key(32, 'k');
        MasterKeyManagement::sharedInstance().setMasterKey(SecureBytes(key.constData(), key.size()));
    }
    QString makeFile(const QString& name, const QByteArray& content = "backup") {
        const QString path = files_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    int alerts() const { return int(presenter_->log.filter(QRegularExpression("^alert:")).size()); }
    // Hidden files are listed too, so a half-made copy with a leading dot would show up as
    // waiting.
    static QStringList waiting() {
        return QDir(EncFileManagement::dirTempImported()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Both services are built by these initialisers before the constructor body runs, so
    // setInstance receives real objects.
    std::shared_ptr<RecordingSharing> sharing_ = std::make_shared<RecordingSharing>();
    std::shared_ptr<RecordingBackup> backup_ = std::make_shared<RecordingBackup>();
    QTemporaryDir files_;
};

TEST_F(OpenedItemRouterTest, ShareLinks) {
    struct Case {
        const char* argument;
        bool safeOpen;
        QStringList calls;
        bool notice;
    };
    // The first two rows differ only in the lock state: the link is taken both times, but the
    // sheet opens at once only with the safe open. The scheme matches in upper case too, and a
    // refused link ends in one alert.
    const Case cases[] = {
        {"quivern://sharing/import?objectId=good&mail=a%40b.com", true, {"pending", "importSheet"}, false},
        {"quivern://sharing/import?objectId=good&mail=a%40b.com", false, {"pending"}, false},
        {"QUIVERN://sharing/import?objectId=good&mail=a%40b.com", false, {"pending"}, false},
        {"quivern://sharing/import?objectId=bad&mail=a%40b.com", true, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        // The recorders live through the whole loop, so they are emptied before each row;
        // otherwise "pending" from one row would count in the next.
        sharing_->calls.clear();
        presenter_->log.clear();
        if (c.safeOpen)
            open();
        else
            MasterKeyManagement::sharedInstance().setMasterKey(std::nullopt);
        OpenedItemRouter::handleArgument(QString::fromUtf8(c.argument));
        EXPECT_EQ(sharing_->calls, c.calls);
        EXPECT_EQ(alerts(), c.notice ? 1 : 0) << presenter_->log.join(';').toStdString();
        if (manager().hasAlert())
            manager().closeAlert();
    }
}

TEST_F(OpenedItemRouterTest, FilesThatAreNotBackupsAreRefusedWhateverTheLockState) {
    // The closed state comes first because open() sets a key that stays set for the second pass.
    for (bool safeOpen : {false, true}) {
        if (safeOpen)
            open();
        // Three ways to fail: a wrong ending, a backup ending that is not the last one, and a
        // right ending on a file that does not exist.
        for (const QString& path : {makeFile("notes.zip"), makeFile("x.qvbk.txt"), files_.filePath("missing.qvbk")}) {
            SCOPED_TRACE(path.toStdString());
            presenter_->log.clear();
            OpenedItemRouter::handleArgument(path);
            ASSERT_EQ(alerts(), 1);
            EXPECT_TRUE(presenter_->log.join(';').contains("alert:Notice")) << presenter_->log.join(';').toStdString();
            manager().closeAlert();
        }
    }
    EXPECT_TRUE(backup_->restored.isEmpty());
    EXPECT_TRUE(waiting().isEmpty());
}

TEST_F(OpenedItemRouterTest, BackupOpenedWhileLockedWaitsAndOnlyTheLastOneStays) {
    OpenedItemRouter::handleArgument(makeFile("first.qvbx", "one"));
    OpenedItemRouter::handleArgument(makeFile("second.qvbk", "two"));
    // The second file replaces the first even though the names and endings differ.
    EXPECT_EQ(waiting(), QStringList{"second.qvbk"});
    EXPECT_TRUE(backup_->restored.isEmpty());
    EXPECT_EQ(QFileInfo(BackupServices::instance()->pendingRestoreFile()).fileName(), "second.qvbk");
    QFile kept(BackupServices::instance()->pendingRestoreFile());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "two");

    // With the safe open the restore sheet opens at once and nothing more waits in the folder.
    open();
    OpenedItemRouter::handleArgument(makeFile("third.qvbu"));
    EXPECT_EQ(backup_->restored, QStringList{"third.qvbu"});
    // The file from the locked phase is still there, and third.qvbu was handed over without being
    // copied into the folder.
    EXPECT_EQ(waiting(), QStringList{"second.qvbk"});
}

TEST_F(OpenedItemRouterTest, AFailedCopyKeepsTheEarlierWaitingFile) {
    OpenedItemRouter::handleArgument(makeFile("first.qvbx", "one"));
    // A folder where the copy would go makes it fail (whatever the user's rights).
    ASSERT_TRUE(QDir(EncFileManagement::dirTempImported()).mkdir(".incoming-second.qvbk"));
    // Drops what the first file logged, so the alert count below covers the second one alone.
    presenter_->log.clear();
    OpenedItemRouter::handleArgument(makeFile("second.qvbk", "two"));
    // The earlier file may go only after the new copy has succeeded; clearing the folder first
    // would lose both here.
    EXPECT_EQ(QDir(EncFileManagement::dirTempImported()).entryList(QDir::Files), QStringList{"first.qvbx"});
    EXPECT_EQ(alerts(), 1); // the user is told
}

} // namespace
