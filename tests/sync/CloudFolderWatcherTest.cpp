#include "SyncFixture.h"

#include "sync/cloud/CloudFolderWatcher.h"

namespace {

class CloudFolderWatcherTest : public SyncFixture {};

// The one test on real change notices and timers: a file dropped into a watched subfolder is found without
// anyone asking for a scan.
TEST_F(CloudFolderWatcherTest, ChangeNoticesWakeAScan) {
    writeOutside(QStringLiteral("/RootUserDocument/c_A/category-info.plist"), "c");
    link();
    CallRecorder recorder;
    fileSystem()->addObserverForPathAndDescendants(this, QStringLiteral("/RootUserDocument"),
                                                   recorder.forTag(QStringLiteral("root")));
    CloudFolderWatcher watcher(fileSystem(), *executor_, std::chrono::milliseconds(20), std::chrono::hours(1));
    // The first scan takes the tree as it is and watches its folders.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        executor_->runUntilIdle();
        return fileSystem()->isFirstSyncCompleted() && fileSystem()->knownFolders().size() == 3;
    }));
    testsupport::processEventsFor(std::chrono::milliseconds(50));

    writeOutside(QStringLiteral("/RootUserDocument/c_A/i_B"), "late");
    ASSERT_TRUE(testsupport::waitUntil([&] {
        executor_->runUntilIdle();
        return !recorder.calls.isEmpty();
    }));
    EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("root:/RootUserDocument/c_A/i_B")});
}

} // namespace
