#include "sync/SyncFixture.h"

#include "shell/logic/WindowManager.h"
#include "sync/SyncFacade.h"
#include "sync/icloud/IcloudSettingManager.h"
#include "sync/icloud/iCloudKeyManagement.h"
#include "sync/icloud/iCloudServices.h"
#include "sync/ui/SyncTroubleshootingPopover.h"
#include "sync/ui/SynchronizationViewController.h"

#include "store/stores/ContextManagement.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {

// Keeps what the window manager asks to show, so the test can read an alert and answer it.
class RecordingPresenter : public ModalPresenter {
public:
    AlertSpec alert;
    bool alertUp = false;
    QPointer<QObject> popover;
    void showAlert(const AlertSpec& shown, QObject*) override {
        alert = shown;
        alertUp = true;
    }
    void dismissAlert(quint64) override { alertUp = false; }
    void showPopover(QObject* content, QObject*, bool) override { popover = content; }
    void dismissPopover() override {
        if (popover)
            popover->deleteLater();
    }
};

// The pane over a synchronisation of its own whose cloud folder the test chooses through the faked picker.
class SyncPaneTest : public SyncFixture {
protected:
    void SetUp() override {
        SyncFixture::SetUp();
        WindowManager::setSharedInstance(nullptr);
        presenter_ = std::make_shared<RecordingPresenter>();
        WindowManager::sharedInstance().setPresenter(presenter_);
        SynchronizationViewController::setFolderPicker(
            [this](QWidget*, std::function<void(const QString&)> answer) { answer(pickedFolder_); });
        facade_ = std::make_shared<SyncFacade>(std::shared_ptr<SyncContext>(makeContext()));
        pane_ = std::make_unique<SynchronizationViewController>(facade_);
    }
    void TearDown() override {
        pane_.reset();
        facade_.reset();
        SynchronizationViewController::setFolderPicker({});
        WindowManager::setSharedInstance(nullptr);
        // A store the test attached may still be opening in the background: the open finishes, or is dropped when
        // not begun, before this test's home goes away, and the next test starts with no store of this one.
        ContextManagement::resetSharedInstance();
    }

    bool linked() { return DropboxLinkingUtil::isAppCurrentlyLinkedToDropbox(facade_->context()); }
    QPushButton* dropboxButton() { return pane_->activationButton(1); }
    // Answers the alert on screen with the button of that title.
    void answer(const QString& title) {
        ASSERT_TRUE(presenter_->alertUp);
        const qsizetype index = presenter_->alert.buttons.indexOf(title);
        ASSERT_GE(index, 0) << title.toStdString();
        presenter_->alertUp = false;
        WindowManager::sharedInstance().alertDidEnd(presenter_->alert.id,
                                                    WindowManager::kFirstButtonReturn + int(index));
    }

    QString pickedFolder_;
    std::shared_ptr<RecordingPresenter> presenter_;
    std::shared_ptr<SyncFacade> facade_;
    std::unique_ptr<SynchronizationViewController> pane_;
};

} // namespace

TEST_F(SyncPaneTest, LinkingAFolderTurnsTheRowOnAndUnlinkingAsksToKeepOrRemove) {
    ASSERT_EQ(pane_->providers().size(), 2);
    EXPECT_EQ(dropboxButton()->text(), "Activate");
    EXPECT_FALSE(pane_->troubleshootingButton(1)->isEnabled());

    // A cancelled picker changes nothing.
    dropboxButton()->click();
    EXPECT_FALSE(linked());

    pickedFolder_ = cloud_;
    dropboxButton()->click();
    ASSERT_TRUE(linked());
    EXPECT_EQ(dropboxButton()->text(), "Deactivate");
    EXPECT_TRUE(pane_->troubleshootingButton(1)->isEnabled());

    const QString localFile = store_->contextRootDirectoryPath() + QStringLiteral("/c_A/category-info.plist");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(localFile).path()));
    ASSERT_TRUE(testsupport::writeBytes(localFile, "local"));

    dropboxButton()->click();
    EXPECT_EQ(presenter_->alert.buttons, (QStringList{QStringLiteral("Keep categories"),
                                                      QStringLiteral("Remove categories"), QStringLiteral("Cancel")}));
    EXPECT_EQ(presenter_->alert.returnButtonIndex, 0);
    EXPECT_TRUE(presenter_->alert.message.contains(QStringLiteral("Dropbox")));
    answer(QStringLiteral("Cancel"));
    EXPECT_TRUE(linked());

    dropboxButton()->click();
    answer(QStringLiteral("Keep categories"));
    EXPECT_FALSE(linked());
    EXPECT_EQ(dropboxButton()->text(), "Activate");
    EXPECT_TRUE(QFileInfo::exists(localFile));

    dropboxButton()->click();
    ASSERT_TRUE(linked());
    dropboxButton()->click();
    answer(QStringLiteral("Remove categories"));
    EXPECT_FALSE(linked());
    EXPECT_FALSE(QFileInfo::exists(localFile));
}

TEST_F(SyncPaneTest, TheResetOfTheCloudFolderRunsOnlyAfterItsConfirmation) {
    pickedFolder_ = cloud_;
    dropboxButton()->click();
    ASSERT_TRUE(linked());
    pane_->troubleshootingButton(1)->click();
    auto* popover = qobject_cast<DropboxSettingViewController*>(presenter_->popover.data());
    ASSERT_NE(popover, nullptr);

    const QString localFile = store_->contextRootDirectoryPath() + QStringLiteral("/c_A/category-info.plist");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(localFile).path()));
    ASSERT_TRUE(testsupport::writeBytes(localFile, "local"));

    popover->resetButton()->click();
    ASSERT_TRUE(presenter_->alertUp);
    EXPECT_EQ(presenter_->alert.buttons.value(presenter_->alert.returnButtonIndex), "Cancel") << "Return cancels";
    answer(QStringLiteral("Cancel"));
    EXPECT_TRUE(QFileInfo::exists(localFile));

    popover->resetButton()->click();
    answer(QStringLiteral("Continue"));
    EXPECT_FALSE(QFileInfo::exists(localFile));
    EXPECT_FALSE(WindowManager::sharedInstance().isAppInBatch());
    EXPECT_EQ(WindowManager::sharedInstance().sheet(), nullptr);
}

// A peer that empties the cloud folder: the held-back deletion is put to the user, Keep Everything (the default)
// keeps it held back, and only Delete lets it through.
TEST_F(SyncPaneTest, AHeldBackMassDeletionIsAskedAndKeepsEverythingUnlessConfirmed) {
    SynchronizationViewController::installDeletionQuestion(facade_);
    DeletionBrake& brake = facade_->context().deletionBrake();

    EXPECT_FALSE(brake.admit(15, 20));
    ASSERT_TRUE(testsupport::waitUntil([this] { return presenter_->alertUp; }));
    EXPECT_TRUE(presenter_->alert.message.contains(QStringLiteral("15 of the 20")));
    EXPECT_EQ(presenter_->alert.buttons.value(presenter_->alert.returnButtonIndex), "Keep Everything");
    answer(QStringLiteral("Keep Everything"));
    EXPECT_FALSE(brake.admit(15, 20));
    EXPECT_FALSE(presenter_->alertUp); // asked once per pause

    EXPECT_FALSE(brake.admit(16, 20));
    ASSERT_TRUE(testsupport::waitUntil([this] { return presenter_->alertUp; }));
    answer(QStringLiteral("Delete"));
    EXPECT_TRUE(brake.admit(16, 20));
}

// The iCloud row through the real pane: Activate asks for the container folder, turns iCloud on and attaches its
// store; the unlink question turns it off again and only Cancel keeps it on.
TEST_F(SyncPaneTest, ActivatingICloudAsksForTheContainerAndTheUnlinkQuestionTurnsItOff) {
    QPushButton* iCloudButton = pane_->activationButton(0);
    ASSERT_TRUE(iCloudButton->isEnabled());
    EXPECT_EQ(iCloudButton->text(), "Activate");
    EXPECT_FALSE(pane_->troubleshootingButton(0)->isEnabled());

    iCloudButton->click(); // the picker is cancelled
    EXPECT_FALSE(facade_->iCloud().setting().iCloudSettingActivated());

    pickedFolder_ = home_.filePath(QStringLiteral("Container"));
    ASSERT_TRUE(QDir().mkpath(pickedFolder_));
    iCloudButton->click();
    EXPECT_TRUE(facade_->iCloud().setting().iCloudSettingActivated());
    EXPECT_EQ(iCloudButton->text(), "Deactivate");
    EXPECT_TRUE(pane_->troubleshootingButton(0)->isEnabled());
    EXPECT_EQ(facade_->iCloud().keys().iCloudPath(), pickedFolder_);

    iCloudButton->click();
    EXPECT_TRUE(presenter_->alert.message.contains(QStringLiteral("iCloud")));
    answer(QStringLiteral("Cancel"));
    EXPECT_TRUE(facade_->iCloud().setting().iCloudSettingActivated());

    iCloudButton->click();
    answer(QStringLiteral("Keep categories"));
    EXPECT_FALSE(facade_->iCloud().setting().iCloudSettingActivated());
    EXPECT_EQ(iCloudButton->text(), "Activate");
}
