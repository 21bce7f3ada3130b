/*
 * Offers the repair actions for Dropbox and iCloud in two popovers that share one base. The base
 * builds the title, the three buttons and the confirmation; each subclass connects the buttons to
 * its own part of the facade. Long Dropbox work runs behind a waiting sheet, which can appear only
 * after the previous sheet and its mask are gone. Both resets ask the user first, and delayed work
 * holds the facade itself instead of relying on the popover.
 */
#include "sync/ui/SyncTroubleshootingPopover.h"

#include "sync/ui/WhenMaskIsGone.h"

#include "sync/SyncContext.h"
#include "sync/SyncFacade.h"
#include "sync/dropbox/DropboxLinkingUtil.h"
#include "sync/icloud/IcloudSettingManager.h"
#include "sync/icloud/iCloudServices.h"

#include "shell/logic/WindowManager.h"
#include "shell/windows/WaitingProcessWindowController.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Looks texts up in the "Synchronization" context, so they must be listed there to appear
// translated.
QString translated(const char* text) {
    return QCoreApplication::translate("Synchronization", text);
}

// Closes whatever sheet is up as cancelled, then, once its mask has gone, shows a waiting sheet over the main window
// and runs the work.
void runBehindWaitingSheet(const std::function<void(WaitingProcessWindowController* sheet)>& work) {
    WindowManager& manager = WindowManager::sharedInstance();
    manager.closeSheetWithCancelCode();
    // The work is copied, because this function may have returned, and its argument may be gone,
    // by the time the mask disappears.
    const auto show = [work] {
        WindowManager& windows = WindowManager::sharedInstance();
        auto* sheet = new WaitingProcessWindowController(qobject_cast<QWidget*>(windows.mainWindow()));
        sheet->setObjectName(QStringLiteral("WaitingProcessWindowController"));
        sheet->setMessage(translated("Please wait..."));
        // A sheet that cannot be shown is deleted here, and the work still runs. It then receives
        // null, so work that uses the sheet must check it.
        if (!windows.displaySheet(sheet)) {
            delete sheet;
            sheet = nullptr;
        }
        work(sheet);
    };
    whenMaskIsGone(&manager, show);
}

} // namespace

SyncTroubleshootingPopover::SyncTroubleshootingPopover(std::shared_ptr<SyncFacade> facade, const QString& title,
                                                       QWidget* parent)
    : QWidget(parent), facade_(std::move(facade)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);
    title_ = new QLabel(title, this);
    title_->setWordWrap(true);
    title_->setMinimumWidth(300);
    layout->addWidget(title_);
    // The object name is a fixed key for finding the button, independent of the translated text.
    const auto addButton = [&](const char* text, const char* name) {
        auto* button = new QPushButton(translated(text), this);
        button->setObjectName(QLatin1String(name));
        layout->addWidget(button);
        return button;
    };
    force_ = addButton("Force synchronization", "force");
    rebuild_ = addButton("Rebuild the local copy", "rebuild");
    reset_ = addButton("Erase the cloud content…", "reset");
}

// Only Continue carries the action; Cancel has an empty one, so choosing it leaves the cloud
// content untouched.
void SyncTroubleshootingPopover::confirmReset(const QString& message, QWidget* window, std::function<void()> reset) {
    WindowManager::sharedInstance().displayInformation(
        translated("Notice"), message, AlertButton{translated("Continue"), std::move(reset)},
        AlertButton{translated("Cancel"), {}}, WindowManager::Warning, window, true);
}

// The facade is copied to the base, not moved: the title argument reads it in the same call, and
// the order in which arguments are evaluated is not fixed. Without a facade the account name in
// the title is empty.
DropboxSettingViewController::DropboxSettingViewController(std::shared_ptr<SyncFacade> facade, QWidget* parent)
    : SyncTroubleshootingPopover(facade,
                                 translated("Your Dropbox account (%1) is now linked to quiVern.")
                                     .arg(facade ? DropboxLinkingUtil::linkedUserName(facade->context()) : QString()),
                                 parent) {
    setObjectName(QStringLiteral("DropboxSettingViewController"));
    connect(forceButton(), &QPushButton::clicked, this, &DropboxSettingViewController::forceSynchronizationPressed);
    connect(rebuildButton(), &QPushButton::clicked, this, &DropboxSettingViewController::rebuildCachePressed);
    connect(resetButton(), &QPushButton::clicked, this, &DropboxSettingViewController::resetDropboxPressed);
}

QString DropboxSettingViewController::resetWarningMessage() {
    return translated("This process will erase all your data from the cloud folder, on every computer linked to "
                      "it.\nAre you sure you want to continue?");
}

void DropboxSettingViewController::forceSynchronizationPressed() {
    if (facade_)
        facade_->forceDropboxSync();
}

void DropboxSettingViewController::rebuildCachePressed() {
    // The work runs later, when the popover may already be closed, so it takes its own share of
    // the facade and does not touch the popover.
    std::shared_ptr<SyncFacade> facade = facade_;
    if (!facade)
        return;
    // The store layer closes the waiting sheet when the rebuilt store's first synchronisation ends.
    runBehindWaitingSheet([facade](WaitingProcessWindowController*) { facade->rebuildDropboxContext(); });
}

void DropboxSettingViewController::resetDropboxPressed() {
    std::shared_ptr<SyncFacade> facade = facade_;
    if (!facade)
        return;
    // Erasing reaches every computer linked to the folder: nothing happens without the user's Continue.
    confirmReset(resetWarningMessage(), window(), [facade] {
        // Runs after Continue. The helper first closes any sheet still up, then erases behind its
        // own waiting sheet.
        runBehindWaitingSheet([facade](WaitingProcessWindowController* sheet) {
            WindowManager& manager = WindowManager::sharedInstance();
            // Batch mode covers exactly the reset and is switched off again before the sheet is
            // closed.
            manager.setIsAppInBatch(true);
            facade->resetDropboxContext();
            manager.setIsAppInBatch(false);
            // Closes the sheet only if it is still the one opened for this work; another sheet may
            // have taken its place, or none could be shown.
            if (sheet && manager.sheet() == sheet)
                manager.closeSheet();
        });
    });
}

// The title does not read the facade here, so it can be moved into the base.
iCloudPreferenceViewController::iCloudPreferenceViewController(std::shared_ptr<SyncFacade> facade, QWidget* parent)
    : SyncTroubleshootingPopover(std::move(facade), translated("Repairs for your categories stored in iCloud."),
                                 parent) {
    setObjectName(QStringLiteral("iCloudPreferenceViewController"));
    connect(forceButton(), &QPushButton::clicked, this, &iCloudPreferenceViewController::forceRefresh);
    connect(rebuildButton(), &QPushButton::clicked, this, &iCloudPreferenceViewController::rebuildCache);
    connect(resetButton(), &QPushButton::clicked, this, &iCloudPreferenceViewController::resetIcloudContent);
}

void iCloudPreferenceViewController::forceRefresh() {
    // Starts directly, with no question and no waiting sheet.
    if (facade_)
        facade_->iCloud().setting().forceSynchronizationWithCompletion();
}

void iCloudPreferenceViewController::rebuildCache() {
    if (!facade_)
        return;
    // The button stays off until the rebuild is done, so it cannot run twice at once.
    rebuildButton()->setEnabled(false);
    // Becomes null when the popover is destroyed, so the button is not touched if that happens
    // during the rebuild.
    QPointer<iCloudPreferenceViewController> self(this);
    std::shared_ptr<SyncFacade> facade = facade_;
    // The short delay returns to the event loop first, so the button can be drawn as off before
    // the rebuild starts. As the popover is the timer's context, the call is dropped if the
    // popover goes before it fires.
    QTimer::singleShot(10, this, [self, facade] {
        facade->iCloud().setting().rebuildCacheDB();
        if (self)
            self->rebuildButton()->setEnabled(true);
    });
}

void iCloudPreferenceViewController::resetIcloudContent() {
    std::shared_ptr<SyncFacade> facade = facade_;
    if (!facade)
        return;
    // The action captures the facade alone, so it does not depend on the popover still being there
    // when the user answers.
    confirmReset(IcloudSettingManager::resetWarningMessage(), window(),
                 [facade] { facade->iCloud().setting().resetiCloudContentWithCompletion(); });
}
