/*
 * Checks a store of settings that keeps its values in memory and writes each change to a property
 * list file at once. Most tests make an instance on a file in a temporary folder, change it, and
 * then look at the same instance, at the file through PropertyList::readFile, or at a second
 * instance that stands for a restart. The rule behind the failure tests is that memory and file
 * stay in step: a change that cannot be written is not kept in memory either. To make a write
 * fail, they put a folder in the place of the file.
 */
#include "common/FileHelpers.h"
#include "common/TestSupport.h"

#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Both values are needed because storing can change the type: 12 goes in as an int and comes out
// as a qint64.
struct Case {
    const char* key;
    QVariant in;
    QVariant out; // what every later read gives, in this process and after a restart
};

QList<Case> everyType() {
    // The 6 is the full length, with the NULs at the start and in the middle; without it the array
    // would be empty.
    const QByteArray bytes("\x00key\x00\xff", 6);
    return {
        {"DEVICE_UUID", QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"),
         QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301")},
        {"title", QStringLiteral("Ünïcödé ✓"), QStringLiteral("Ünïcödé ✓")},
        {"PassGenNbChar", 12, qint64(12)},
        {"negative", qint64(-42), qint64(-42)},
        {"ratio", 0.25, 0.25},
        {"isRemindPasswordActivated", true, true},
        {"NoAES256", false, false},
        {"keyPassword", bytes, bytes},
        {"LAST_CHANGED_PASSWORD", QDateTime(QDate(2014, 3, 1), QTime(10, 20, 30), Qt::UTC),
         QDateTime(QDate(2014, 3, 1), QTime(10, 20, 30), Qt::UTC)},
        {"Localizations", QStringList{"en", "fr"}, QVariantList{"en", "fr"}},
        {"DropboxAccountIDS", QVariantMap{{"12345", QVariantMap{{"list", QVariantList{1, bytes}}}}},
         QVariantMap{{"12345", QVariantMap{{"list", QVariantList{qint64(1), bytes}}}}}},
        {"isSectionCollasped-CatSectionLocalName", QStringLiteral("Y"), QStringLiteral("Y")},
    };
}

} // namespace

TEST(UserDefaults, EveryTypeSurvivesARestartExactly) {
    QTemporaryDir dir;
    // The folder config does not exist yet, so the first successful setValue shows that it is made
    // when needed.
    const QString path = dir.filePath(QStringLiteral("config/settings.plist"));
    const QList<Case> cases = everyType();
    {
        UserDefaults defaults(path);
        for (const Case& c : cases)
            ASSERT_TRUE(defaults.setValue(QString::fromLatin1(c.key), c.in)) << c.key;
        for (const Case& c : cases) {
            // The instance that took the value already gives the type that a restart would give,
            // so callers do not see a type change between the first run and the next.
            const QVariant v = defaults.value(QString::fromLatin1(c.key));
            EXPECT_EQ(v.typeId(), c.out.typeId()) << c.key;
            EXPECT_EQ(v, c.out) << c.key;
        }
        // Written through at once: the file holds everything while the instance still lives.
        const auto onDisk = PropertyList::readFile(path);
        // Reading the file while the instance is alive rules out that the values are only saved by
        // its destructor.
        ASSERT_TRUE(onDisk);
        for (const Case& c : cases)
            EXPECT_EQ(onDisk->toMap().value(QString::fromLatin1(c.key)), c.out) << c.key;
    }
    // The first instance is gone at the end of the block above, so these values can only come from
    // the file.
    UserDefaults restarted(path);
    for (const Case& c : cases) {
        const QVariant v = restarted.value(QString::fromLatin1(c.key));
        EXPECT_EQ(v.typeId(), c.out.typeId()) << c.key;
        EXPECT_EQ(v, c.out) << c.key;
    }
    // The typed reads have to give the same content as value() does, including the bytes after the
    // first NUL.
    EXPECT_EQ(restarted.dataForKey(QStringLiteral("keyPassword")), QByteArray("\x00key\x00\xff", 6));
    EXPECT_EQ(restarted.dateForKey(QStringLiteral("LAST_CHANGED_PASSWORD")),
              QDateTime(QDate(2014, 3, 1), QTime(10, 20, 30), Qt::UTC));
    EXPECT_EQ(restarted.arrayForKey(QStringLiteral("Localizations")), (QVariantList{"en", "fr"}));
    EXPECT_EQ(restarted.dictionaryForKey(QStringLiteral("DropboxAccountIDS")).size(), 1);
}

// A fallback is used in two cases: the key is missing, or the stored value cannot be read as the
// type asked for. The text abc is not a number, so the integer read gives 7.
TEST(UserDefaults, TypedReadsFallBackToTheirDefaults) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("settings.plist")));
    ASSERT_TRUE(defaults.setValue(QStringLiteral("text"), QStringLiteral("abc")));
    ASSERT_TRUE(defaults.setValue(QStringLiteral("flag"), QStringLiteral("Y")));
    const QString missing = QStringLiteral("missing");
    EXPECT_EQ(defaults.stringForKey(missing, QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(defaults.integerForKey(missing, 7), 7);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("text"), 7), 7);
    EXPECT_EQ(defaults.doubleForKey(missing, 1.5), 1.5);
    EXPECT_TRUE(defaults.boolForKey(missing, true));
    // The stored text Y counts as true, although it was not written as a bool.
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("flag")));
    EXPECT_EQ(defaults.dataForKey(missing, QByteArray("x")), QByteArray("x"));
    const QDateTime fallback(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(defaults.dateForKey(missing, fallback), fallback);
    EXPECT_EQ(defaults.dateForKey(QStringLiteral("text"), fallback), fallback);
    // A text is not wrapped into a list of one element; the read gives the caller's list instead.
    EXPECT_EQ(defaults.arrayForKey(QStringLiteral("text"), QVariantList{1}), QVariantList{1});
    EXPECT_EQ(defaults.dictionaryForKey(QStringLiteral("text"), QVariantMap{{"k", 1}}), (QVariantMap{{"k", 1}}));
    EXPECT_FALSE(defaults.contains(missing));
}

TEST(UserDefaults, FileIsPrivateFromItsCreation) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.plist"));
    {
        UserDefaults defaults(path);
        ASSERT_TRUE(defaults.setValue(QStringLiteral("k"), 1));
        EXPECT_EQ(testsupport::fileMode(path), 0600u);
    }
    // Others get read access behind the store's back. Opening the file again has to bring it back
    // to 0600 without any write, and the value has to survive that.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    UserDefaults reopened(path);
    EXPECT_EQ(testsupport::fileMode(path), 0600u);
    EXPECT_EQ(reopened.integerForKey(QStringLiteral("k")), 1);
}

TEST(UserDefaults, RemovalAndChangeSignalPerKey) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.plist"));
    {
        UserDefaults defaults(path);
        // The spy records the signals in order, and the first argument of each is the key. Three
        // sets and two removals have to give exactly five signals.
        QSignalSpy spy(&defaults, &UserDefaults::valueChanged);
        ASSERT_TRUE(defaults.setValue(QStringLiteral("a"), 1));
        ASSERT_TRUE(defaults.setValue(QStringLiteral("b"), 2));
        ASSERT_TRUE(defaults.setValue(QStringLiteral("c"), 3));
        ASSERT_TRUE(defaults.removeObjectForKey(QStringLiteral("a")));
        ASSERT_TRUE(defaults.setValue(QStringLiteral("b"), QVariant())); // nothing removes, as a removal
        QStringList keys;
        for (const QList<QVariant>& arguments : spy)
            keys << arguments.at(0).toString();
        EXPECT_EQ(keys, (QStringList{"a", "b", "c", "a", "b"}));
        EXPECT_FALSE(defaults.contains(QStringLiteral("a")));
    }
    // The removals have to reach the file too, or the keys would come back after a restart.
    UserDefaults restarted(path);
    EXPECT_FALSE(restarted.contains(QStringLiteral("a")));
    EXPECT_FALSE(restarted.contains(QStringLiteral("b")));
    EXPECT_EQ(restarted.integerForKey(QStringLiteral("c")), 3);
}

TEST(UserDefaults, RemoveAllIsOneWriteAllOrNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.plist"));
    UserDefaults defaults(path);
    ASSERT_TRUE(defaults.setValue(QStringLiteral("a"), 1));
    ASSERT_TRUE(defaults.setValue(QStringLiteral("b"), QStringLiteral("two")));

    // The file cannot be replaced: every key stays, in memory and on disk.
    ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".kept")));
    // A file cannot be renamed over a folder, so the write fails while the old content stays
    // beside it under the name ending in .kept.
    ASSERT_TRUE(QDir().mkdir(path));
    EXPECT_FALSE(defaults.removeAllObjects());
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("a")), 1);
    ASSERT_TRUE(QDir().rmdir(path));
    ASSERT_TRUE(QFile::rename(path + QStringLiteral(".kept"), path));

    // The spy starts after the failed attempt, so it counts the successful removal alone: one
    // signal for each of the two keys.
    QSignalSpy spy(&defaults, &UserDefaults::valueChanged);
    EXPECT_TRUE(defaults.removeAllObjects());
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE(defaults.contains(QStringLiteral("a")));
    EXPECT_EQ(UserDefaults(path).value(QStringLiteral("b")), QVariant());
    // The file is not deleted but holds an empty dictionary afterwards.
    EXPECT_EQ(PropertyList::readFile(path), QVariant(QVariantMap()));
    EXPECT_TRUE(defaults.removeAllObjects()); // nothing left: nothing to do
}

TEST(UserDefaults, RefusesWhatItCannotStoreAndReportsWriteFailures) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("settings.plist")));
    ASSERT_TRUE(defaults.setValue(QStringLiteral("k"), QStringLiteral("kept")));
    // Neither an unsupported type nor a date outside the range that can be stored may replace the
    // value already there.
    EXPECT_FALSE(defaults.setValue(QStringLiteral("k"), QPoint(1, 2)));
    EXPECT_FALSE(defaults.setValue(QStringLiteral("k"), QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC)));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("k")), QStringLiteral("kept"));

    // A write that fails changes nothing and says so; the next one that can be written is saved.
    const QString path = defaults.filePath();
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkdir(path)); // the file cannot be replaced now
    EXPECT_FALSE(defaults.setValue(QStringLiteral("k"), QStringLiteral("lost")));
    // The old value has to stay in memory, since otherwise this process would see a value that is
    // gone after a restart.
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("k")), QStringLiteral("kept"));
    ASSERT_TRUE(QDir().rmdir(path));
    // Every write stores the whole set of values and not just the changed key. The file was
    // removed above, yet it has both k and other afterwards.
    EXPECT_TRUE(defaults.setValue(QStringLiteral("other"), 1));
    EXPECT_EQ(PropertyList::readFile(path), QVariant(QVariantMap{{"k", "kept"}, {"other", qint64(1)}}));
}

TEST(UserDefaults, DamagedFileIsSetAsideNotOverwritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.plist"));
    // The text stops in the middle of a value, so it cannot be parsed, but it still holds content
    // that someone may want to recover.
    ASSERT_TRUE(testsupport::writeBytes(path, "<plist><dict><key>DEVICE_UUID</key><string>ABC"));

    UserDefaults defaults(path);
    EXPECT_FALSE(defaults.contains(QStringLiteral("DEVICE_UUID")));
    ASSERT_TRUE(defaults.setValue(QStringLiteral("k"), 1));
    // The new settings are written under the usual name, while exactly one copy of the damaged
    // file stays beside them with its bytes unchanged.
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("settings.plist.damaged-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("<plist><dict><key>DEVICE_UUID</key><string>ABC"));
}

TEST(UserDefaults, UnreadableFileIsNeverReplaced) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.plist"));
    // This differs from a damaged file: nothing is known about the content, so the path is neither
    // moved aside nor replaced, and each attempt to store a value fails.
    ASSERT_TRUE(QDir().mkdir(path)); // exists, cannot be read as a file
    UserDefaults defaults(path);
    EXPECT_FALSE(defaults.setValue(QStringLiteral("k"), 1));
    EXPECT_FALSE(defaults.contains(QStringLiteral("k")));
    EXPECT_TRUE(QFileInfo(path).isDir());
    // The pattern matches any name with a further suffix, so a copy set aside would be noticed.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("settings.plist.*")}).isEmpty());
}

TEST(UserDefaults, SharedInstanceFollowsTheHome) {
    // The home has to be in place before the shared instance is asked for, because the path of its
    // file comes from there.
    testsupport::ScopedHome home;
    UserDefaults& shared = UserDefaults::sharedInstance();
    EXPECT_EQ(shared.filePath(), Paths::settingsFile());
    EXPECT_TRUE(shared.filePath().startsWith(home.path() + QLatin1Char('/')));
    ASSERT_TRUE(shared.setValue(QStringLiteral("DBVersion"), 3));

    auto replacement = std::make_unique<UserDefaults>(home.filePath(QStringLiteral("other.plist")));
    // The pointer is taken before the move, since the unique_ptr is empty afterwards. From then on
    // the reference named shared is not used again.
    UserDefaults* raw = replacement.get();
    UserDefaults::setSharedInstance(std::move(replacement));
    EXPECT_EQ(&UserDefaults::sharedInstance(), raw);
    EXPECT_FALSE(UserDefaults::sharedInstance().contains(QStringLiteral("DBVersion")));
    UserDefaults::resetSharedInstance();
    // The value stored before the swap is found again, so the replacement with its own file has
    // left it alone.
    EXPECT_EQ(UserDefaults::sharedInstance().integerForKey(QStringLiteral("DBVersion")), 3);
}
