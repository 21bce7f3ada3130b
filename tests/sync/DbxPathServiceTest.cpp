/*
 * Checks the path service of a sync context: mapping cloud paths to files of the linked store, the
 * observer registry, the guard for remodified files and the status table behind the item badges.
 * The status manager reads and writes that same table, so the later tests set entries through one
 * class and look at them through the other. Mapping and badges need a linked account, while
 * marking a file for upload does not.
 */
#include "SyncFixture.h"

#include "sync/dropbox/DbxPathService.h"
#include "sync/dropbox/DropboxItemStatusManager.h"

#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"

#include <unistd.h>

namespace {

class DbxPathServiceTest : public SyncFixture {
protected:
    DbxPathService& paths() { return sync_->pathService(); }
    QString storeDir() const { return store_->directoryPath(); }
};

// Cloud paths map by prefix onto the linked store's folder, in the tree's letter case, and never outside it.
TEST_F(DbxPathServiceTest, PathsMapInsideTheLinkedStoreOnly) {
    ASSERT_TRUE(QDir().mkpath(storeDir() + QStringLiteral("/RootUserDocument/c_AB")));
    ASSERT_TRUE(testsupport::writeBytes(storeDir() + QStringLiteral("/RootUserDocument/c_AB/categoryIcon"), "i"));
    ASSERT_TRUE(testsupport::writeBytes(home_.filePath(QStringLiteral("outside")), "o"));
    // The link stands inside the store but points at the home folder, where the file "outside"
    // lies, so following it would lead out of the store.
    ASSERT_EQ(::symlink(QFile::encodeName(home_.path()).constData(),
                        QFile::encodeName(storeDir() + QStringLiteral("/RootUserDocument/c_LN")).constData()),
              0);

    // Without an account there is no store to map onto, so even the root has no answer.
    EXPECT_FALSE(paths().findByPath(QStringLiteral("/")));
    link();
    const auto root = paths().findByPath(QStringLiteral("/"));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->path(), storeDir());
    EXPECT_EQ(paths().context(), store_);
    const auto icon = paths().findByPath(QStringLiteral("/rootuserdocument/c_ab/categoryicon"));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->path(), storeDir() + QStringLiteral("/RootUserDocument/c_AB/categoryIcon"));
    EXPECT_FALSE(paths().findByPath(QStringLiteral("/RootUserDocument/c_AB/missing")));

    // These cover climbing out with "..", a path without its leading slash, an empty part between
    // two slashes, the link itself and a path that leads through the link.
    for (const char* refused : {"/../outside", "/RootUserDocument/../../outside", "outside", "/a//b",
                                "/RootUserDocument/c_LN", "/RootUserDocument/c_LN/outside"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(paths().findByPath(QString::fromUtf8(refused)));
    }

    const auto children = paths().findExistingforParentPath(QStringLiteral("/RootUserDocument"));
    ASSERT_EQ(children.size(), 1) << "the link is left out";
    EXPECT_EQ(children.at(0)->path(), storeDir() + QStringLiteral("/RootUserDocument/c_AB"));
    // A parent that is a file and a parent that does not exist both give an empty list.
    EXPECT_TRUE(paths().findExistingforParentPath(QStringLiteral("/RootUserDocument/c_AB/categoryIcon")).isEmpty());
    EXPECT_TRUE(paths().findExistingforParentPath(QStringLiteral("/missing")).isEmpty());
}

TEST_F(DbxPathServiceTest, ObserverRegistryIgnoresLetterCaseAndGuardCountsTwo) {
    link();
    // The observers are only compared by pointer; the numbers in them are never read.
    auto first = std::make_shared<int>(1);
    auto second = std::make_shared<int>(2);
    paths().setObserver(first, QStringLiteral("/RootUserDocument/c_AB"));
    EXPECT_EQ(paths().getObserverForPath(QStringLiteral("/rootuserdocument/c_ab")), first);
    // The other spelling hits the same entry, so the second observer replaces the first instead of
    // standing beside it.
    paths().setObserver(second, QStringLiteral("/rootuserdocument/c_ab"));
    EXPECT_EQ(paths().getObserverForPath(QStringLiteral("/RootUserDocument/c_AB")), second);

    // Removing every observer also ends its registration with the client.
    int calls = 0;
    // The client knows the observer by its raw pointer and under a path the registry never saw, so
    // removeAllObserver has to end this registration by observer and not by path.
    fileSystem()->addObserver(second.get(), QStringLiteral("/x"), [&](const QString&) { ++calls; });
    paths().removeAllObserver();
    EXPECT_FALSE(paths().getObserverForPath(QStringLiteral("/RootUserDocument/c_AB")));
    writeOutside(QStringLiteral("/x"), "x");
    // The scans and the drained executor give a registration that was left behind the chance to
    // fire; only then does a count of zero mean something.
    ASSERT_TRUE(fileSystem()->scanNow());
    ASSERT_TRUE(fileSystem()->scanNow());
    executor_->runUntilIdle();
    EXPECT_EQ(calls, 0);

    const QString file = QStringLiteral("/s/i_A/file");
    paths().fileHasBeenRemodified(file);
    paths().fileHasBeenRemodified(file);
    // Asking uses the guard up: after the two marks, two queries answer true and the third answers
    // false. A caller must therefore ask once per event and keep the answer.
    EXPECT_TRUE(paths().isFileRemodified(file));
    EXPECT_TRUE(paths().isFileRemodified(file));
    EXPECT_FALSE(paths().isFileRemodified(file));
}

// The badge is the first of 31, 32, 33, 34 held by one of the item's files; the "first" markers are no status.
TEST_F(DbxPathServiceTest, ItemStatusFoldsOverTheItemsFiles) {
    const QString info = QStringLiteral("/s/c_A/i_B/item-info.plist");
    const QString file = QStringLiteral("/s/c_A/i_B/file");
    const QString icon = QStringLiteral("/s/c_A/i_B/icon");
    struct Case {
        const char* name;
        bool linked;
        QList<std::pair<QString, int>> table;
        int expected;
    };
    // 100 is the answer when no file of the item holds one of the four codes or no account is
    // linked. The files' order does not matter: with 34 on the info file and 33 on the main file
    // the result is 33, although the info file is passed first.
    const Case cases[] = {
        {"no entries", true, {}, 100},
        {"the lower code wins", true, {{info, 34}, {file, 33}}, 33},
        {"downloading", true, {{icon, 34}, {file, 32}}, 32},
        {"first markers are no status",
         true,
         {{info + QStringLiteral("first"), 0}, {file + QStringLiteral("first"), 0}},
         100},
        {"unknown codes", true, {{info, 40}, {file, 7}}, 100},
        {"other items", true, {{QStringLiteral("/s/c_A/i_C/file"), 34}}, 100},
        {"no account", false, {{info, 34}, {file, 33}}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The link state carries over from row to row, so a row changes it only where it needs the
        // other state.
        if (c.linked && !DropboxLinkingUtil::isAppCurrentlyLinkedToDropbox(*sync_))
            link();
        if (!c.linked)
            DropboxLinkingUtil::unlinkCurrentLinkedAccount(*sync_);
        // Entries would otherwise leak into the next row: the 32 left by "downloading" would turn
        // the 100 expected for the "first" markers into 32.
        paths().removeAllStatus();
        for (const auto& [key, value] : c.table)
            paths().setStatusValue(value, key);
        EXPECT_EQ(DropboxItemStatusManager::statusForFiles(*sync_, {info, icon, file}), c.expected);
    }
}

// A write of the item model marks an item document of a shared store as waiting for upload, once, and tells the
// item's badge.
TEST_F(DbxPathServiceTest, ModelWritesMarkItemDocumentsAsNeedingUpload) {
    QStringList announced;
    // The observer is declared after the list it writes to, so it is destroyed first and cannot
    // touch a list that is gone.
    NotificationObserver observer =
        NotificationCenter::defaultCenter().addObserver(Notifications::StatusItemChanged, [&](const Notification& n) {
            announced << n.userInfo.value(Notifications::Key::itemID).toString();
        });
    const QString info = storeDir() + QStringLiteral("/RootUserDocument/c_A/i_B12/item-info.plist");
    const QString category = storeDir() + QStringLiteral("/RootUserDocument/c_A/category-info.plist");

    // No account is linked in this test; the mark depends on the store being shared and on the
    // kind of document. The category document in the next call therefore gets no entry.
    DropboxItemStatusManager::markNeedsUpload(*sync_, store_, info);
    DropboxItemStatusManager::markNeedsUpload(*sync_, store_, category);
    EXPECT_EQ(paths().statusTable(), (QHash<QString, int>{{info, 33}}));
    paths().setStatusValue(34, info);
    DropboxItemStatusManager::markNeedsUpload(*sync_, store_, info);
    EXPECT_EQ(paths().getStatusValueForKey(info), 34) << "a running upload keeps its status";

    const auto local = makeStore(QStringLiteral("FileContextDefault"), home_.filePath(QStringLiteral("Local")));
    // The path below has the form of an item document, so only the missing sharing can keep it out
    // of the table.
    local->setShareAcrossMultipleDevice(false);
    const QString localInfo = local->directoryPath() + QStringLiteral("/RootUserDocument/c_A/i_C/item-info.plist");
    DropboxItemStatusManager::markNeedsUpload(*sync_, local, localInfo);
    EXPECT_FALSE(paths().getStatusValueForKey(localInfo));

    ASSERT_TRUE(testsupport::waitUntil([&] { return !announced.isEmpty(); }));
    // The extra time lets a second announcement arrive if there is one. The list must hold a
    // single entry, the id taken from the folder i_B12 without its prefix.
    testsupport::processEventsFor(std::chrono::milliseconds(20));
    EXPECT_EQ(announced, QStringList{QStringLiteral("B12")});
}

} // namespace
