#include "BackupFixture.h"

#include "backup/BackupEntryNames.h"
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

// Hostile backups: each holds a good tree and the keys, then one entry whose name is written with a stand-in of
// the same length and patched in the archive's bytes (our writer refuses such names).
class HostileArchiveTest : public BackupFixture {
protected:
    QString backupWith(const QByteArray& written, const QByteArray& patched, bool symlink) {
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
        EXPECT_TRUE(zip.addDataToZip("payload", QString::fromUtf8(written)));
        const QString device = CryptoHelper::getUUID();
        EXPECT_TRUE(zip.addDataToZip(
            PropertyList::toXml(
                QVariantMap{{device, Crypto::encryptedCopy("0123456789ABCDEF0123456789ABCDEF", key.view())}})
                .value(),
            QStringLiteral("keys.plist")));
        EXPECT_TRUE(zip.closeZipFile());
        QByteArray bytes = fileBytes(path);
        bytes.replace(written, patched);
        if (symlink) {
            // Unix mode 0120777 instead of 0100644 in the second entry's external attributes.
            const QByteArray regular("\x00\x00\xa4\x81", 4);
            const qsizetype first = bytes.indexOf(regular, bytes.indexOf("PK\x01\x02"));
            const qsizetype second = bytes.indexOf(regular, first + 1);
            bytes.replace(second, 4, QByteArray("\x00\x00\xff\xa1", 4));
        }
        EXPECT_TRUE(testsupport::writeBytes(path, bytes));
        return path;
    }
    const QString password_ = QStringLiteral("pw");
};

TEST_F(HostileArchiveTest, UnsafeNamesRefuseTheWholeBackupBeforeAnythingIsWritten) {
    struct Case {
        const char* label;
        QByteArray written;
        QByteArray patched;
        bool symlink;
    };
    const std::vector<Case> cases = {
        {"absolute name", "X/RootUserDocument/evil", "//RootUserDocument/evil", false},
        {"parent steps", "RootUserDocument/XX/XX/XX/evil", "RootUserDocument/../../../evil", false},
        {"backslash parent steps", "RootUserDocument/XXXXXXevil", "RootUserDocument\\..\\..\\evil", false},
        {"drive letter", "XXRootUserDocument/evil", "C:RootUserDocument/evil", false},
        {"NUL in the name", "RootUserDocument/evilXname", QByteArray("RootUserDocument/evil\0name", 26), false},
        {"symbolic link", "RootUserDocument/link", "RootUserDocument/link", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QByteArray keysBefore = fileBytes(EncFileManagement::fileAppKeys());
        const int alertsBefore = int(alerts_->messages().size());
        Outcome read;
        const ImportExportResult result = restore(backupWith(c.written, c.patched, c.symlink), password_, read);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(read.progress, std::vector<double>{0.1});
        EXPECT_EQ(fileBytes(EncFileManagement::fileAppKeys()), keysBefore);
        EXPECT_EQ(FileInformation::nbFiles(ImportExportUtil::crossPlateformDirRestore()), 0);
        EXPECT_FALSE(QFileInfo::exists(home_->filePath(QStringLiteral("evil"))));
        EXPECT_EQ(alerts_->messages().size(), alertsBefore + 1);
    }
}

TEST_F(HostileArchiveTest, EntriesOutsideTheLayoutAreLeftOut) {
    Outcome read;
    const ImportExportResult result =
        restore(backupWith("RootUserDocument/c_2B7E1516-28AE-4D2A-ABF7-158809CF4F3C/run.sh",
                           "RootUserDocument/c_2B7E1516-28AE-4D2A-ABF7-158809CF4F3C/run.sh", false),
                password_, read);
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
