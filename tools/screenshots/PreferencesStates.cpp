/*
 * Registers pictures of the preferences panes, the help, the passcode reset, the sign-in with
 * another device's key and a welcome sheet. Most need a single call, while the reset scenes walk
 * through a workflow by filling in its stage. The other-device scene has the longest preparation:
 * a store must be open and hold a master key before a key file can be written for the workflow to
 * use. Its waits process events, so that pending work can go on, and each has a deadline after
 * which the scene continues anyway.
 */
#include "ScreenshotScene.h"

#include "shell/door/DoorContainerController.h"
#include "shell/logic/WindowManager.h"
#include "shell/main/MainSplitController.h"
#include "shell/main/MainWindowController.h"
#include "shell/preferences/LocalizationPreferencesViewController.h"
#include "shell/preferences/PreferencesWindowController.h"
#include "shell/sheets/DropboxWelcomeWindowController.h"
#include "shell/workflows/CPWFAnswerSecreteQuestions.h"
#include "shell/workflows/CPWFiCloudAuthentication.h"
#include "shell/workflows/ChangePasswordWorkFlow.h"

#include "platform/NotificationCenter.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObject.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QProgressBar>

namespace screenshots {
namespace {

// Handed to both workflows as their completion function. The argument is ignored, so the workflow
// is dismissed whichever value it reports.
void dismissWhenDone(bool) {
    WindowManager::sharedInstance().dismissWorkflow();
}

// Country groups for the localisation pane when the fixture's templates store offers none.
QList<LocalizationCellData::Group> previewGroups() {
    // The test is on the cells made from the groups, not on the groups themselves: groups that
    // yield no cell are replaced by the samples too.
    QList<LocalizationCellData::Group> groups = LocalizationPreferencesViewController::templateStoreGroups();
    if (LocalizationCellData::allLocalizationCellDatas(groups).isEmpty())
        groups = {{QStringLiteral("g-fr"), QStringLiteral("FR"), 12},
                  {QStringLiteral("g-de"), QStringLiteral("DE"), 9},
                  {QStringLiteral("g-gb"), QStringLiteral("GB"), 1},
                  {QStringLiteral("g-jp"), QStringLiteral("JP"), 4}};
    return groups;
}

// Starts the reset of the main password and gives the first answer. Without the flag it stops
// there, with the second question still open; with it, the second answer follows, the workflow is
// continued and the long password is chosen as the new kind.
void resetUpToNewPasscode(Scene& scene, bool chooseKindAndEnter) {
    scene.manager().startWorkFlow(
        ChangePasswordWorkFlow::resetPassword(PasswordClass::mainPassword(), &dismissWhenDone).release());
    settle();
    // The stage is read after settle(). If the workflow shows some other stage, the cast gives
    // null and the picture is taken of that.
    auto* answers = qobject_cast<CPWFAnswerSecreteQuestions*>(scene.stage());
    if (!answers)
        return;
    answers->answer1()->setText(QStringLiteral("Rex"));
    answers->checkAnswer();
    if (!chooseKindAndEnter)
        return;
    answers->answer2()->setText(QStringLiteral("Lyon"));
    answers->checkAnswer();
    settle();
    scene.clickContinue();
    scene.chooseKind(PasswordClass::LongPassword);
}

// The preferences window, its panes, the information sheets and the recovery wizards.
const Register preferencesStates({
    {QStringLiteral("prefs-password"),
     [](Scene&) {
         (void)PreferencesWindowController::showPreferences(PreferencesWindowController::PasswordSettingId);
     }},
    {QStringLiteral("prefs-advanced"),
     [](Scene&) {
         (void)PreferencesWindowController::showPreferences(PreferencesWindowController::AdvancedSecurityId);
     }},
    {QStringLiteral("prefs-localisation"),
     [](Scene&) {
         // The pane is not among the installed ones: it is added for the picture only.
         const QString id = QStringLiteral("LocalizationPreferences");
         // The lambda builds the pane when the window asks for it. The cast to the base class
         // gives the lambda the base pointer as its return type.
         PreferencesWindowController::registerPane(id, 9, [] {
             return static_cast<PreferencesViewController*>(new LocalizationPreferencesViewController(&previewGroups));
         });
         (void)PreferencesWindowController::showPreferences(id);
         // The registration is taken back right after the window is shown, so it does not carry
         // over to preferences scenes that run later.
         PreferencesWindowController::unregisterPane(id);
     }},
    {QStringLiteral("help"),
     [](Scene&) { NotificationCenter::defaultCenter().post(QStringLiteral("displayHideHelpController")); }},
    {QStringLiteral("reset-questions"), [](Scene& scene) { resetUpToNewPasscode(scene, false); }},
    {QStringLiteral("reset-new-passcode"), [](Scene& scene) { resetUpToNewPasscode(scene, true); }},
    {QStringLiteral("other-device"),
     [](Scene& scene) {
         // A key file as an iPad of the user would leave it in the safe's store.
         ContextManagement& registry = ContextManagement::sharedInstance();
         (void)registry.userLocalManagedObjectContext();
         // The call above is made for its effect, not its result. The list of file contexts may
         // still be empty afterwards, so events are processed in slices of up to 50 ms until one
         // appears or three seconds have passed.
         QDeadlineTimer opened(3000);
         while (registry.userAvailableFileContext().isEmpty() && !opened.hasExpired())
             QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
         // value(0) gives a null pointer for an empty list, where at(0) would fail; the steps that
         // read the store's key test for it.
         const ContextObjectPtr store = registry.userAvailableFileContext().value(0);
         // A store opened after the unlock has no key of its own yet: the safe is opened again, as at a launch
         // where the store opens behind the door.
         if (store && !store->hasMasterKey()) {
             scene.window().lockSafe();
             scene.window().mainSplit()->openDoorWithPassword(kFixturePasscode, PasswordClass::LongPassword,
                                                              scene.window().door());
             // Opening the door may outlast the call, so the scene waits up to 30 seconds for it;
             // the data key is asked for only afterwards.
             QDeadlineTimer unlocked(30000);
             while (!scene.window().door()->isDoorOpen() && !unlocked.hasExpired())
                 QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
         }
         // A fresh identifier plays the other device. The key file and the workflow must get the
         // same one, while the data key written to the file is this device's own, looked up by
         // getDeviceID(). Without a store or key, no file is written.
         const QString device = CryptoHelper::getUUID();
         const std::optional<SecureBytes> key =
             store ? DataKeyFactory::sharedInstance().getDataKeyForDevice(CryptoHelper::getDeviceID()) : std::nullopt;
         if (key)
             (void)store->writeKeyFileWithDataKey(*key, device, QStringLiteral("iPad"), QStringLiteral("Anna's iPad"),
                                                  QStringLiteral("iPad"));
         scene.manager().startWorkFlow(
             ChangePasswordWorkFlow::authenticateContextForDevice(store, device, &dismissWhenDone).release());
         auto* stage = qobject_cast<CPWFiCloudAuthentication*>(scene.stage());
         QDeadlineTimer deadline(3000);
         // Waits until the progress bar is hidden, so that the picture shows the outcome, but no
         // longer than three seconds. With a different stage the pointer is null and the wait is
         // skipped.
         while (stage && stage->progressBarIndicator()->isVisible() && !deadline.hasExpired())
             QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
     }},
    {QStringLiteral("welcome-dropbox"),
     [](Scene& scene) { scene.manager().displaySheet(new DropboxWelcomeWindowController()); }},
});

} // namespace
} // namespace screenshots
