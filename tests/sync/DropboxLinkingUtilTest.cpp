/*
 * Checks linking a cloud folder as an account: which folders are accepted, what identity they get,
 * who is told of changes and how item files in them are counted. The link itself is kept with the
 * device, while the account id stays in a marker file in the folder, so unlinking can drop the
 * first and keep the second. The fixture's link() does the accepted linking; the refusal test
 * calls the linking function directly to read its error.
 */
#include "SyncFixture.h"

#include "sync/cloud/CloudMarker.h"

namespace {

class DropboxLinkingUtilTest : public SyncFixture {};

// A folder keeps its account for good: unlinking leaves the marker, linking again (on this device or another
// one, or after a restart) gives the same id and name.
TEST_F(DropboxLinkingUtilTest, TheFoldersAccountIsStableAcrossUnlinkAndLink) {
    QList<bool> changes;
    DropboxLinkingUtil::addAccountStatusObserver(*sync_, this, [&](bool linked) { changes << linked; });
    EXPECT_FALSE(DropboxLinkingUtil::isAppCurrentlyLinkedToDropbox(*sync_));
    EXPECT_FALSE(DropboxLinkingUtil::currentLinkedAccountInfo(*sync_));
    EXPECT_TRUE(DropboxLinkingUtil::linkedUserID(*sync_).isEmpty());
    // Unlinking without a link is allowed and changes nothing, so observers are not called.
    DropboxLinkingUtil::unlinkCurrentLinkedAccount(*sync_);
    EXPECT_TRUE(changes.isEmpty());

    link();
    const QString id = DropboxLinkingUtil::linkedUserID(*sync_);
    EXPECT_TRUE(CloudMarker::isValidAccountId(id));
    EXPECT_TRUE(DropboxLinkingUtil::isAppCurrentlyLinkedToDropbox(*sync_));
    EXPECT_EQ(DropboxLinkingUtil::linkedUserName(*sync_), QStringLiteral("Cloud0"));
    const QVariantMap info = DropboxLinkingUtil::currentLinkedAccountInfo(*sync_).value();
    EXPECT_EQ(info.value(QStringLiteral("userID")).toString(), id);
    // A folder has no organisation: the key is left out of the map, and the getter turns that into
    // an empty string.
    EXPECT_FALSE(info.contains(QStringLiteral("orgName")));
    EXPECT_TRUE(DropboxLinkingUtil::linkedOrgName(*sync_).isEmpty());

    DropboxLinkingUtil::unlinkCurrentLinkedAccount(*sync_);
    EXPECT_TRUE(DropboxLinkingUtil::linkedUserID(*sync_).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(CloudMarker::path(cloud_)));
    link();
    EXPECT_EQ(DropboxLinkingUtil::linkedUserID(*sync_), id);
    // One call for each real change: link, unlink, link. The unlink before the first link is not
    // among them.
    EXPECT_EQ(changes, (QList<bool>{true, false, true}));

    // A restart takes the link up again, even while the folder is away.
    DropboxLinkingUtil::removeAccountStatusObserver(*sync_, this);
    ASSERT_TRUE(QDir().rename(cloud_, cloud_ + QStringLiteral("-away")));
    sync_ = makeContext();
    DropboxLinkingUtil::startDropbox(*sync_);
    // The folder has been renamed, so its marker cannot be read at the old path; the id has to
    // come from what the device stored.
    EXPECT_EQ(DropboxLinkingUtil::linkedUserID(*sync_), id);
    CloudError error;
    // Linked does not mean reachable: listing fails with Unavailable while the account is still
    // reported as linked.
    EXPECT_FALSE(fileSystem()->listFolder(QStringLiteral("/"), &error));
    EXPECT_EQ(error.code, CloudError::Unavailable);
}

TEST_F(DropboxLinkingUtilTest, FoldersThatCannotServeAreRefused) {
    const QString data = home_.filePath(QStringLiteral("Data"));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/inside")));
    const QString damaged = home_.filePath(QStringLiteral("Damaged"));
    ASSERT_TRUE(QDir().mkpath(damaged));
    // The marker is valid JSON, but its id holds path parts and is no valid account id, so the
    // folder is refused instead of getting a new id.
    ASSERT_TRUE(testsupport::writeBytes(CloudMarker::path(damaged), R"({"accountID":"../../etc"})"));
    // In order: an empty path, a missing folder, the data folder, a folder inside it, the folder
    // around it and the one with the damaged marker.
    for (const QString& folder : {QString(), home_.filePath(QStringLiteral("missing")), data,
                                  data + QStringLiteral("/inside"), home_.path(), damaged}) {
        SCOPED_TRACE(folder.toStdString());
        QString error;
        EXPECT_FALSE(DropboxLinkingUtil::linkADropboxAccountFromFolder(*sync_, folder, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(DropboxLinkingUtil::isAppCurrentlyLinkedToDropbox(*sync_));
    }
    // A refusal must come before anything is written, so no marker is left behind in the data
    // folder.
    EXPECT_FALSE(QFileInfo::exists(CloudMarker::path(data)));
}

TEST_F(DropboxLinkingUtilTest, ItemFilesAreCountedAtEveryDepth) {
    link();
    EXPECT_EQ(DropboxLinkingUtil::numberOfDropboxItemsInFolder(*sync_, QStringLiteral("/")), 0);
    // Of these eight files four count: item-info.plist, icon and file below i_B, and file2 below
    // i_D. The two category files, the key file and notes.txt do not, which leaves 1 for c_C
    // alone.
    for (const char* path :
         {"/RootUserDocument/c_A/category-info.plist", "/RootUserDocument/c_A/categoryIcon", "/contextKeys/DEV.plist",
          "/RootUserDocument/c_A/i_B/item-info.plist", "/RootUserDocument/c_A/i_B/icon",
          "/RootUserDocument/c_A/i_B/file", "/RootUserDocument/c_C/i_D/file2", "/RootUserDocument/c_C/i_D/notes.txt"})
        writeOutside(QString::fromUtf8(path), "x");
    EXPECT_EQ(DropboxLinkingUtil::numberOfDropboxItemsInFolder(*sync_, QStringLiteral("/")), 4);
    EXPECT_EQ(DropboxLinkingUtil::numberOfDropboxItemsInFolder(*sync_, QStringLiteral("/RootUserDocument/c_C")), 1);
    EXPECT_EQ(DropboxLinkingUtil::numberOfDropboxItemsInFolder(*sync_, QStringLiteral("/missing")), 0);
}

} // namespace
