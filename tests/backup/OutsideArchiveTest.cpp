// Backups and share packages made elsewhere: bounded before anything is written, all or nothing, and the safe's
// files untouched when they are refused. The hostile files come from tests/fixtures/backup/make_backup_fixtures.py.
#include "BackupFixture.h"

#include "backup/FilePublish.h"
#include "platform/PropertyList.h"
#include "store/crypto/Crypto.h"
#include "store/files/FileInformation.h"
#include "store/files/FileStructure.h"
#include "store/resources/BuiltInSettings.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

using backuptest::fileBytes;
using backuptest::Outcome;

namespace {

// Opens the prepared backups and also seals the keys of the archives made in bombBackup, so
// restoreAny needs no password argument.
const QString kBackupPassword = QStringLiteral("fixture backup 2024");
const QString kShareSalt = QStringLiteral("D3B07384-D113-4EC4-9C2B-6A1F4E2B8C70");
const QString kAccessKey = QStringLiteral("482916");

class OutsideArchiveTest : public BackupFixture {
protected:
    void SetUp() override {
        BackupFixture::SetUp();
        category_ = makeCategory(QStringLiteral("Bank"));
        ASSERT_TRUE(category_->writeCategoryFile());
        makeCommittedItem(category_, QStringLiteral("kept secret"));
    }
    // The size limits and the rename hook are shared by the whole process. Resetting them in the
    // destructor works also after a fatal assertion has ended a test early, so the next test
    // starts with the defaults.
    ~OutsideArchiveTest() override {
        ImportExportUtil::archiveCaps() = ImportExportUtil::ArchiveCaps{};
        FilePublish::setRenameForTesting(nullptr);
    }

    static QString hostile(const char* name) { return fixture(QStringLiteral("hostile/") + QLatin1String(name)); }

    // What a refused restore must leave as it was: the keys file and the local store's records.
    struct SafeState {
        QByteArray keys;
        qint64 categories = 0;
        qint64 items = 0;
        // Compares the keys file byte for byte, but the records just by their number.
        bool operator==(const SafeState&) const = default;
    };
    SafeState safeState() const {
        return {fileBytes(EncFileManagement::fileAppKeys()), ContextManagement::categoryCountInManagedContext(moc_),
                ContextManagement::itemCountInManagedContext(moc_)};
    }

    // The null before the progress block is where a cancel check goes, so a restore started here
    // cannot be cancelled from the test.
    ImportExportResult restoreAny(const QString& path, Outcome& run) {
        ImportExportUtil::restoreBackupFromPath(path, ContextObjectFactory::fileContextImportBackup(), kBackupPassword,
                                                local_, nullptr, run.progressBlock(), run.completion());
        EXPECT_TRUE(run.wait());
        return run.result.value_or(ImportExportResult{});
    }

    // The package is handed over as bytes in memory, and the salt and access key are fixed, so a
    // test varies just the package and the cap.
    ImportExportResult receive(const QByteArray& package, Outcome& run) {
        ImportExportUtil::restoreSharingFromData(package, kShareSalt, kAccessKey, nullptr, run.progressBlock(),
                                                 run.completion());
        EXPECT_TRUE(run.wait());
        return run.result.value_or(ImportExportResult{});
    }

    // A backup whose keys open with the password, one category and `items` items whose documents are `size` bytes
    // of zeros. Today such an archive restores: only its expansion gives it away.
    QString bombBackup(int items, int size) {
        // Both numbers are in the name (bomb-1-8388608.qvbx, bomb-40-61440.qvbx), because the case
        // table builds both archives before the first is read.
        const QString path = home_->filePath(QStringLiteral("bomb-%1-%2.qvbx").arg(items).arg(size));
        QFile::remove(path);
        // Two secrets are at work: the archive itself is made with the built-in archive password,
        // while the device key in keys.plist is encrypted under the key derived from the backup
        // password.
        const SecureBytes key = ImportExportUtil::backupEncryptionKeyWithPassword(kBackupPassword);
        const QString category = QStringLiteral("RootUserDocument/c_%1/").arg(CryptoHelper::getUUID());
        ZipArchive zip;
        EXPECT_TRUE(zip.createZipFile(path, BuiltInSettings::archivePassword()));
        EXPECT_TRUE(
            zip.addDataToZip(PropertyList::toXml(QVariantMap{{QStringLiteral("class"), QStringLiteral("CATEGORY")},
                                                             {QStringLiteral("NAME"), QStringLiteral("Bomb")}})
                                 .value(),
                             category + QStringLiteral("category-info.plist")));
        // Zeros pack down to very little, so a small archive can declare a large content.
        const QByteArray zeros(size, '\0');
        for (int i = 0; i < items; ++i) {
            // A fresh id per item keeps the entry names apart inside the one category folder.
            const QString item = category + QStringLiteral("i_%1/").arg(CryptoHelper::getUUID());
            EXPECT_TRUE(zip.addDataToZip(
                PropertyList::toXml(QVariantMap{{QStringLiteral("class"), QStringLiteral("ITEM")}}).value(),
                item + QStringLiteral("item-info.plist")));
            EXPECT_TRUE(zip.addDataToZip(zeros, item + QStringLiteral("file")));
        }
        EXPECT_TRUE(zip.addDataToZip(
            PropertyList::toXml(QVariantMap{{CryptoHelper::getUUID(),
                                             Crypto::encryptedCopy("0123456789ABCDEF0123456789ABCDEF", key.view())}})
                .value(),
            QStringLiteral("keys.plist")));
        EXPECT_TRUE(zip.closeZipFile());
        return path;
    }

    CatICPtr category_;
};

TEST_F(OutsideArchiveTest, AHostileBackupIsRefusedWholeWithItsReasonAndTheSafeUnchanged) {
    using Caps = ImportExportUtil::ArchiveCaps;
    struct Case {
        const char* label;
        QString path;
        // Changes the limits for one case; null keeps the defaults. It is called in the loop and
        // not while the table is built, since each round resets the limits first.
        std::function<void(Caps&)> bound;
        // A piece of the message, looked for both in the result and in the alert.
        const char* reason;
        // Refused from the archive's directory, before its entries were written out.
        bool beforeExtracting;
    };
    // Numbers behind some cases: 64 << 20 offers 64 MiB of free space; the single bomb entry has 8
    // << 20 = 8388608 bytes and meets the default limits; 40 entries of 60 * 1024 bytes make
    // 2457600 bytes against an allowance of 65536.
    const std::vector<Case> cases = {
        {"bomb by declared size", hostile("bomb.qvbx"), nullptr, "larger than", true},
        {"zip64 entry of 3 GiB", hostile("zip64.qvbx"), nullptr, "larger than", true},
        {"too many entries", hostile("many.qvbx"), [](Caps& caps) { caps.backup.maxEntries = 20; }, "more than 20",
         true},
        {"more than the free space", fixture(QStringLiteral("backup.qvbx")),
         [](Caps& caps) { caps.backup.availableBytes = [](const QString&) { return qint64(64) << 20; }; }, "free space",
         true},
        {"unreadable item", hostile("unreadable-item.qvbx"), nullptr,
         "An item in the category \"Travel\" has a damaged description file, so nothing was restored.", false},
        // Entries of zeros that unpack far beyond their packed size, one by one and all together (the allowance
        // lowered for the test, so that the archive stays small).
        {"an entry unpacking far beyond its packed size", bombBackup(1, 8 << 20), nullptr,
         "declares far more data than it holds", true},
        {"entries unpacking far beyond the archive's size", bombBackup(40, 60 * 1024),
         [](Caps& caps) { caps.backup.expansionAllowance = 64 * 1024; }, "far more than an archive of this kind holds",
         true},
        {"newer schema", hostile("newer-schema.qvbu"), nullptr, "newer version", false},
        {"trigger", hostile("trigger.qvbu"), nullptr, "triggers or views", false},
        {"view", hostile("view.qvbu"), nullptr, "triggers or views", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Limits set by an earlier case would otherwise still hold and could refuse this one for
        // the wrong reason.
        ImportExportUtil::archiveCaps() = Caps{};
        if (c.bound)
            c.bound(ImportExportUtil::archiveCaps());
        const SafeState before = safeState();
        // Alerts add up over the rounds, so the difference is checked: exactly one per refused
        // backup.
        const qsizetype alertsBefore = alerts_->messages().size();
        Outcome read;
        const ImportExportResult result = restoreAny(c.path, read);
        EXPECT_FALSE(result.success);
        EXPECT_TRUE(result.error.contains(QLatin1String(c.reason))) << result.error.toStdString();
        // One alert, with the engine's own reason, and the caller told it was shown.
        EXPECT_TRUE(result.alerted);
        ASSERT_EQ(alerts_->messages().size(), alertsBefore + 1);
        EXPECT_TRUE(alerts_->messages().last().contains(QLatin1String(c.reason)));
        if (c.beforeExtracting) {
            // A universal restore that gets through goes on to report 0.8 and 1.0; this single
            // value shows that the run stopped after its first step.
            EXPECT_EQ(read.progress, std::vector<double>{0.1});
        }
        EXPECT_TRUE(safeState() == before);
        // The working folder has to be empty also where entries may already have been written out,
        // as in the cases marked false.
        EXPECT_EQ(FileInformation::nbFiles(ImportExportUtil::crossPlateformDirRestore()), 0);
        EXPECT_TRUE(importedRecords(QStringLiteral("ITEM")).isEmpty());
        ContextManagement::sharedInstance().releaseMOCForType(ContextObjectFactory::fileContextImportBackup());
    }
}

// The archive refused above with a limit of 20 entries goes through with the default limits, so
// that refusal came from the limit and not from a fault in the file.
TEST_F(OutsideArchiveTest, TheSameBackupWithinItsBoundsRestores) {
    Outcome read;
    const ImportExportResult result = restoreAny(hostile("many.qvbx"), read);
    ASSERT_TRUE(result.success) << result.error.toStdString();
    EXPECT_EQ(importedRecords(QStringLiteral("ITEM")).size(), 40);
}

TEST_F(OutsideArchiveTest, ACancelledRestoreLeavesNothingAndShowsNothing) {
    const SafeState before = safeState();
    Outcome read;
    // The cancel check answers yes from its first call on, so the restore has to stop as soon as
    // it asks.
    ImportExportUtil::restoreBackupFromPath(
        fixture(QStringLiteral("backup.qvbx")), ContextObjectFactory::fileContextImportBackup(), kBackupPassword,
        local_, [] { return true; }, read.progressBlock(), read.completion());
    // Asserted, since the lines below read the optional result directly.
    ASSERT_TRUE(read.wait());
    EXPECT_FALSE(read.result->success);
    EXPECT_TRUE(read.result->cancelled);
    EXPECT_TRUE(alerts_->messages().isEmpty());
    EXPECT_TRUE(safeState() == before);
    EXPECT_EQ(FileInformation::nbFiles(ImportExportUtil::crossPlateformDirRestore()), 0);
}

TEST_F(OutsideArchiveTest, APackageAboveTheShareCapIsRefusedBeforeAnythingIsWritten) {
    const QByteArray good = fileBytes(fixture(QStringLiteral("items.qvis")));
    ASSERT_FALSE(good.isEmpty());
    struct Case {
        const char* label;
        QByteArray package;
        qint64 cap;
    };
    // The first package is refused for what it declares, 16 MiB against a cap of 10485760 bytes
    // (10 MiB). The second is a good package with the cap set one byte below its own size.
    for (const Case& c : {Case{"declares 16 MiB", fileBytes(hostile("share-bomb.qvis")), 10485760},
                          Case{"the package itself", good, good.size() - 1}}) {
        SCOPED_TRACE(c.label);
        ImportExportUtil::archiveCaps().shareCap = c.cap;
        Outcome received;
        const ImportExportResult result = receive(c.package, received);
        EXPECT_FALSE(result.success);
        EXPECT_TRUE(result.error.contains(QLatin1String("larger than"))) << result.error.toStdString();
        // Not even a first step was reported, unlike a refused backup, which gets as far as 0.1.
        EXPECT_TRUE(received.progress.empty());
        if (c.cap > good.size()) {
            EXPECT_EQ(FileInformation::nbFiles(ImportExportUtil::sharingDirRestore()), 0);
        }
        EXPECT_TRUE(importedRecords(QStringLiteral("ITEM")).isEmpty());
        ContextManagement::sharedInstance().releaseMOCForType(ContextObjectFactory::fileContextImportBackup());
    }
    // At the cap exactly, the same package is received.
    ImportExportUtil::archiveCaps().shareCap = good.size() * 8;
    Outcome received;
    EXPECT_TRUE(receive(good, received).success);
}

// A file of several chunks (and not a whole number of them) is re-encrypted as a stream: it reads back under the
// new key, and a wrong old key leaves it byte for byte.
TEST_F(OutsideArchiveTest, AFileIsReencryptedAsAStream) {
    // Three full chunks of 262144 bytes and 4099 more, 790531 in all, so the last chunk is a
    // partial one. The bytes are undefined until the loop below fills them.
    QByteArray plain(3 * 262144 + 4099, Qt::Uninitialized);
    // The product repeats after 256 bytes and the shifted part changes every 512, so neighbouring
    // stretches differ: byte 0 is 0 and byte 512 is 1.
    for (qsizetype i = 0; i < plain.size(); ++i)
        plain[i] = char((i * 131) ^ (i >> 9));
    const QByteArray oldKey("0123456789abcdef0123456789ABCDEF");
    // This key has 36 bytes and the old one 32; the size of the encrypted file must stay the same
    // all the same.
    const QByteArray newKey("5E884898-DA28-4471-8C5F-1E2D3C4B5A69");
    const QString path = home_->filePath(QStringLiteral("document"));
    ASSERT_TRUE(testsupport::writeBytes(path, Crypto::encryptedCopy(plain, oldKey)));

    const QByteArray sealed = fileBytes(path);
    // The keys are passed in swapped order, so the one given as old cannot open the file. This
    // attempt comes first, while the file is still under the old key, and the success below relies
    // on it having changed nothing.
    EXPECT_FALSE(FileStructure::reencryptFileWithOldKey(path, newKey, oldKey, false));
    EXPECT_EQ(fileBytes(path), sealed);

    ASSERT_TRUE(FileStructure::reencryptFileWithOldKey(path, oldKey, newKey, false));
    QByteArray reread = fileBytes(path);
    EXPECT_EQ(reread.size(), sealed.size());
    // Decrypts in place: reread holds the plain bytes from here on, so its encrypted size had to
    // be checked before.
    ASSERT_TRUE(Crypto::decryptWithBinaryKey(reread, newKey));
    EXPECT_EQ(reread, plain);
    EXPECT_EQ(QDir(home_->path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("document")).size(), 1)
        << "no temporary file is left beside it";
}

// A backup whose publishing rename fails: no file under its name, nothing left in the temporary folder.
TEST_F(OutsideArchiveTest, APublishingRenameThatFailsLeavesNothingUnderTheName) {
    std::vector<QByteArray> targets;
    // Takes the place of the rename: it notes the target name and returns an error number, moving
    // nothing. It refers to the local list, so it is valid just as long as this test runs; the
    // fixture's destructor removes it.
    FilePublish::setRenameForTesting([&targets](const QByteArray&, const QByteArray& to, bool) {
        targets.push_back(to);
        return ENOSPC;
    });
    Outcome written;
    const ImportExportResult result = backUp(kBackupPassword, written);
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.error.contains(QLatin1String("No space left"))) << result.error.toStdString();
    // One attempt, with no second name tried; the check also guards the front() below.
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(targets.front())));
    // The filter finds .qvbx anywhere in a name and hidden files are listed too, so a temporary
    // file with an added prefix or suffix would show up as well.
    EXPECT_TRUE(QDir(EncFileManagement::dirBackup())
                    .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
                    .filter(QStringLiteral(".qvbx"))
                    .isEmpty());
}

} // namespace
