#include "BackupFixture.h"

#include "backup/BackupEntryNames.h"
#include "common/HostileZipNames.h"
#include "platform/PropertyList.h"
#include "store/crypto/Crypto.h"
#include "store/files/FileInformation.h"
#include "store/resources/BuiltInSettings.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

using backuptest::fileBytes;
using backuptest::Outcome;

namespace {

const QString kCat = QStringLiteral("2B7E1516-28AE-4D2A-ABF7-158809CF4F3C");
const QString kItem = QStringLiteral("3AD77BB4-0D7A-4660-A89E-CAF32466EF97");

TEST(BackupEntryNames, OnlyTheLayoutsFilesAreRead) {
    const QString category = QStringLiteral("RootUserDocument/c_") + kCat;
    const QString item = category + QStringLiteral("/i_") + kItem;
    struct Case {
        QString name;
        bool backup, package;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("keys.plist"), true, false},
        {QStringLiteral("key.plist"), false, true},
        {QStringLiteral("contextKeys/") + kItem + QStringLiteral(".plist"), true, false},
        {QStringLiteral("contextKeys/") + kItem.toLower() + QStringLiteral(".plist"), true, false},
        {QStringLiteral("contextKeys/notadevice.plist"), false, false},
        {QStringLiteral("contextKeys/") + kItem, false, false},
        {QStringLiteral("contextKeys/"), true, false},
        {category + QStringLiteral("/category-info.plist"), true, false},
        {category + QStringLiteral("/categoryIcon"), true, false},
        {QStringLiteral("RootUserDocument/c_ALLCAT/category-info.plist"), true, false},
        {category + QStringLiteral("/"), true, false},
        {category, false, false},
        {item + QStringLiteral("/item-info.plist"), true, false},
        {item + QStringLiteral("/icon"), true, false},
        {item + QStringLiteral("/file2"), true, false},
        {item + QStringLiteral("/"), true, false},
        {item + QStringLiteral("/run.sh"), false, false},
        {item + QStringLiteral("/file/inner"), false, false},
        {QStringLiteral("RootUserDocument/c_not-a-uuid/category-info.plist"), false, false},
        {category + QStringLiteral("/i_short/icon"), false, false},
        {QStringLiteral("RootUserDocument/i_") + kItem + QStringLiteral("/item-info.plist"), false, true},
        {QStringLiteral("RootUserDocument/i_") + kItem + QStringLiteral("/file"), false, true},
        {QStringLiteral("RootUserDocument/i_") + kItem + QStringLiteral("/"), false, true},
        {QStringLiteral("RootUserDocument/x_") + kItem + QStringLiteral("/file"), false, false},
        {QStringLiteral("RootUserDocument/"), true, true},
        {QStringLiteral("other.txt"), false, false},
        {QString(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(BackupEntryNames::isCrossPlatformBackupEntry(c.name), c.backup);
        EXPECT_EQ(BackupEntryNames::isSharingPackageEntry(c.name), c.package);
    }
}

// Backups that hold a good tree and the keys, then one more entry.
class HostileArchiveTest : public BackupFixture {
protected:
    QString backupWith(const QString& lastEntry) {
        const QString path = home_->filePath(QStringLiteral("hostile.qvbx"));
        QFile::remove(path);
        const SecureBytes key = ImportExportUtil::backupEncryptionKeyWithPassword(password_);
        ZipArchive zip;
        EXPECT_TRUE(zip.createZipFile(path));
        EXPECT_TRUE(
            zip.addDataToZip(PropertyList::toXml(QVariantMap{{QStringLiteral("class"), QStringLiteral("CATEGORY")},
                                                             {QStringLiteral("categoryId"), kCat}})
                                 .value(),
                             QStringLiteral("RootUserDocument/c_%1/category-info.plist").arg(kCat)));
        const QString device = CryptoHelper::getUUID();
        EXPECT_TRUE(zip.addDataToZip(
            PropertyList::toXml(
                QVariantMap{{device, Crypto::encryptedCopy("0123456789ABCDEF0123456789ABCDEF", key.view())}})
                .value(),
            QStringLiteral("keys.plist")));
        EXPECT_TRUE(zip.addDataToZip("payload", lastEntry));
        EXPECT_TRUE(zip.closeZipFile());
        return path;
    }
    const QString password_ = QStringLiteral("pw");
};

TEST_F(HostileArchiveTest, UnsafeNamesRefuseTheWholeBackupBeforeAnythingIsWritten) {
    for (const testsupport::HostileZipName& c : testsupport::hostileZipNames()) {
        SCOPED_TRACE(c.label);
        const QString path = backupWith(QString::fromUtf8(c.written));
        QByteArray bytes = fileBytes(path);
        ASSERT_TRUE(testsupport::patchHostileZipName(bytes, c));
        ASSERT_TRUE(testsupport::writeBytes(path, bytes));
        const QByteArray keysBefore = fileBytes(EncFileManagement::fileAppKeys());
        const int alertsBefore = int(alerts_->messages().size());
        Outcome read;
        EXPECT_FALSE(restore(path, password_, read).success);
        EXPECT_EQ(read.progress, std::vector<double>{0.1});
        EXPECT_EQ(fileBytes(EncFileManagement::fileAppKeys()), keysBefore);
        EXPECT_EQ(FileInformation::nbFiles(ImportExportUtil::crossPlateformDirRestore()), 0);
        EXPECT_FALSE(QFileInfo::exists(home_->filePath(QStringLiteral("evil.txt"))));
        EXPECT_EQ(alerts_->messages().size(), alertsBefore + 1);
    }
}

TEST_F(HostileArchiveTest, EntriesOutsideTheLayoutAreLeftOut) {
    Outcome read;
    const ImportExportResult result =
        restore(backupWith(QStringLiteral("RootUserDocument/c_%1/run.sh").arg(kCat)), password_, read);
    EXPECT_TRUE(result.success) << result.error.toStdString();
    QStringList files;
    QDirIterator it(ImportExportUtil::crossPlateformDirRestore(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QFileInfo(it.next()).fileName();
    EXPECT_FALSE(files.contains(QStringLiteral("run.sh")));
    EXPECT_TRUE(files.contains(QStringLiteral("category-info.plist")));
    EXPECT_EQ(importedRecords(QStringLiteral("CATEGORY")).size(), 1);
}

} // namespace
