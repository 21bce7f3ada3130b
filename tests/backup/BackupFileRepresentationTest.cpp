/*
 * Pins down how backups and the folders of a store are recognised from their names. A backup's
 * kind comes from its extension, a category or an item from the prefix of the last path part. The
 * listings apply those name rules to a real tree in a temporary home, and the item count adds up
 * what the category listings find.
 */
#include "backup/BackupFileRepresentation.h"
#include "backup/CategoryFileRepresentation.h"
#include "backup/ContextFileRepresentation.h"
#include "backup/ItemFileRepresentation.h"

#include "common/FileHelpers.h"
#include "common/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(BackupFileRepresentation, KindIsTheLastExtensionWithItsCase) {
    struct Case {
        const char* name;
        bool qvbx, qvbz, qvbu, qvbk;
    };
    // Case matters and only the last extension counts: "upper.QVBX" and "appended.qvbx.zip" are no
    // backups, nor is a bare "qvbx" without a dot.
    for (const Case& c : {Case{"/b/2015-03-02_14-05-09_(3_items).qvbx", true, false, false, false},
                          Case{"old.qvbz", false, true, false, false}, Case{"old.qvbu", false, false, true, false},
                          Case{"old.qvbk", false, false, false, true}, Case{"upper.QVBX", false, false, false, false},
                          Case{"appended.qvbx.zip", false, false, false, false},
                          Case{"qvbx", false, false, false, false}, Case{"share.qvis", false, false, false, false}}) {
        SCOPED_TRACE(c.name);
        const QString path = QString::fromUtf8(c.name);
        EXPECT_EQ(BackupFileRepresentation::isCrossPlateformBackup(path), c.qvbx);
        EXPECT_EQ(BackupFileRepresentation::isWindowsBackup(path), c.qvbz);
        EXPECT_EQ(BackupFileRepresentation::isUniversalBackup(path), c.qvbu);
        EXPECT_EQ(BackupFileRepresentation::isDBbackup(path), c.qvbk);
        // The general test is true exactly when one of the four kinds is.
        EXPECT_EQ(BackupFileRepresentation::isBackupFile(path), c.qvbx || c.qvbz || c.qvbu || c.qvbk);
    }
}

TEST(BackupFileRepresentation, CategoryAndItemNamesNeedTheirPrefixAndFourCharacters) {
    struct Case {
        const char* name;
        bool category, item;
    };
    // The length includes the prefix: "c_ab" has four characters and passes, "c_a" has three and
    // fails. For a path only the last part is judged, so "/tree/c_x/i_zz" is an item and not a
    // category.
    for (const Case& c :
         {Case{"c_ab", true, false}, Case{"c_a", false, false}, Case{"C_abcd", false, false}, Case{"i_12", false, true},
          Case{"i_", false, false}, Case{"/tree/c_x/i_zz", false, true}, Case{"x_abcd", false, false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CategoryFileRepresentation::isCategory(QString::fromUtf8(c.name)), c.category);
        EXPECT_EQ(ItemFileRepresentation::isItem(QString::fromUtf8(c.name)), c.item);
    }
}

TEST(BackupFileRepresentation, ListingsKeepMatchingEntriesAndSkipHiddenOnes) {
    const auto home = std::make_unique<testsupport::ScopedHome>();
    const QString store = home->filePath(QStringLiteral("store"));
    // A store without its tree is an ordinary case: it is no context and counts zero items.
    EXPECT_FALSE(ContextFileRepresentation::isContext(store));
    EXPECT_EQ(ContextFileRepresentation::itemCount(store), 0);

    const QString root = ContextFileRepresentation::rootFileStructure(store);
    EXPECT_EQ(root, store + QStringLiteral("/RootUserDocument"));
    // Hidden and wrongly prefixed entries are placed at both levels, so that each listing has
    // something to skip.
    for (const char* path : {"c_one/i_aaaa", "c_one/i_bbbb", "c_one/.i_hidden", "c_one/x_other", "c_two/i_cccc",
                             ".c_hidden/i_dddd", "d_not/i_eeee"})
        ASSERT_TRUE(QDir().mkpath(root + QLatin1Char('/') + QLatin1String(path)));
    // A plain file with the prefix counts as a category too: names alone decide.
    ASSERT_TRUE(testsupport::writeBytes(root + QStringLiteral("/c_file"), "x"));

    EXPECT_TRUE(ContextFileRepresentation::isContext(store));
    QStringList categories;
    for (const QString& path : ContextFileRepresentation::categoriesFileRepresentation(store))
        categories << QFileInfo(path).fileName();
    categories.sort();
    EXPECT_EQ(categories, (QStringList{QStringLiteral("c_file"), QStringLiteral("c_one"), QStringLiteral("c_two")}));
    // The folder holds four entries; the hidden one and "x_other" are left out.
    EXPECT_EQ(CategoryFileRepresentation::itemsFileRepresentation(root + QStringLiteral("/c_one")).size(), 2);
    // Two items in "c_one" and one in "c_two" make 3. The plain file "c_file" is listed as a
    // category but adds none, and items below skipped folders do not count.
    EXPECT_EQ(ContextFileRepresentation::itemCount(store), 3);
}

} // namespace
