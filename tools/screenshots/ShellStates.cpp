/*
 * Registers the states of alerts, the set-up wizard, the door and the main window, each as a small
 * function acting on the Scene it is given. Wizard states mostly call firstSetup with the number
 * of moves to make and then work on the stage it leaves. Door states lock the safe first and then
 * change what the door shows. The others ask the window manager for an alert, a sheet or a
 * workflow, or leave the window as it is.
 */
#include "ScreenshotScene.h"

#include "shell/door/DoorContainerController.h"
#include "shell/keypads/LongPasswordKeypad.h"
#include "shell/keypads/WexDotKeypad.h"
#include "shell/logic/KeypadHandOver.h"
#include "shell/logic/WindowManager.h"
#include "shell/main/AppDelegate.h"
#include "shell/main/MainSplitController.h"
#include "shell/main/MainWindowController.h"
#include "shell/windows/JWSetupWindowView.h"
#include "shell/windows/WaitingProcessWindowController.h"
#include "shell/windows/WidgetModalPresenter.h"
#include "shell/workflows/CPWFsetSecreteQuestions.h"
#include "shell/workflows/ChangePasswordWorkFlow.h"

#include "platform/AppActivity.h"
#include "platform/Clock.h"
#include "platform/Motion.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/resources/LocaleManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVBoxLayout>

#include <functional>
#include <map>

namespace screenshots {
namespace {

// The shell's windows: alerts, sheets, the set-up wizard, the doors and the main window.
const Register shellStates({
    {QStringLiteral("alert-two-buttons"),
     [](Scene& scene) {
         // The alert is there to be looked at and not answered, so its buttons get a title and an
         // empty second field.
         scene.manager().displayInformation(
             QStringLiteral("Delete the selected items?"),
             QStringLiteral("The 3 selected items will be deleted from this safe. This cannot be undone."),
             AlertButton{QStringLiteral("Delete"), {}}, AlertButton{QStringLiteral("Cancel"), {}},
             WindowManager::Warning, nullptr, true);
     }},
    {QStringLiteral("alert-three-buttons"),
     [](Scene& scene) {
         scene.manager().displayInformation(
             QStringLiteral("Stop synchronising this safe?"),
             QStringLiteral("The categories of this safe can stay on this computer or be removed from it."),
             AlertButton{QStringLiteral("Keep categories"), {}}, AlertButton{QStringLiteral("Cancel"), {}},
             AlertButton{QStringLiteral("Remove categories"), {}}, WindowManager::Critical);
     }},
    {QStringLiteral("waiting-sheet"),
     [](Scene& scene) {
         // The new sheet is a child of the main window, so it does not outlive that window at the
         // end of the scene.
         auto* sheet = new WaitingProcessWindowController(&scene.window());
         (void)scene.manager().displaySheet(sheet);
     }},
    {QStringLiteral("wizard-welcome"), [](Scene& scene) { firstSetup(scene, 0); }},
    {QStringLiteral("wizard-kind"), [](Scene& scene) { firstSetup(scene, 1); }},
    // The kind list reached with Tab: focused, and still no kind marked.
    {QStringLiteral("wizard-kind-keyboard"),
     [](Scene& scene) {
         firstSetup(scene, 1);
         // The wizard's window is activated first, since a widget has keyboard focus just while
         // its window is the active one.
         scene.wizardView()->activateWindow();
         if (auto* list = scene.stage()->findChild<QListWidget*>())
             list->setFocus(Qt::TabFocusReason);
         settle();
     }},
    {QStringLiteral("wizard-new-passcode"), [](Scene& scene) { firstSetup(scene, 2); }},
    {QStringLiteral("wizard-new-pin"), [](Scene& scene) { firstSetup(scene, 2, PasswordClass::FourDigit); }},
    {QStringLiteral("wizard-new-pattern"), [](Scene& scene) { firstSetup(scene, 2, PasswordClass::Pattern); }},
    {QStringLiteral("wizard-new-wexdot"), [](Scene& scene) { firstSetup(scene, 2, PasswordClass::WexDot); }},
    {QStringLiteral("wizard-questions"),
     [](Scene& scene) {
         // Three moves: Continue, the default long-password kind, and the passcode typed twice.
         // The cast below leaves the fields alone if the wizard has not reached the questions.
         firstSetup(scene, 3);
         if (auto* questions = qobject_cast<CPWFsetSecreteQuestions*>(scene.stage())) {
             questions->question1()->setText(QStringLiteral("Name of my first pet?"));
             questions->answer1()->setText(QStringLiteral("Rex"));
         }
     }},
    {QStringLiteral("wizard-newsletter"),
     [](Scene& scene) {
         firstSetup(scene, 3);
         // The box is clicked before Continue, so that the wizard can go on from the questions
         // with none of them filled in.
         if (auto* skip = scene.stage() ? scene.stage()->findChild<QCheckBox*>() : nullptr)
             skip->click();
         scene.clickContinue();
     }},
    {QStringLiteral("door-long"), [](Scene& scene) { scene.window().lockSafe(); }},
    {QStringLiteral("door-long-failed"),
     [](Scene& scene) {
         scene.window().lockSafe();
         // The events of the lock run before the failure is shown, so that they cannot come after
         // it and change the door again.
         settle();
         scene.window().door()->authenticationFailedWithAnimation(false);
     }},
    {QStringLiteral("door-pin"),
     [](Scene& scene) {
         scene.window().lockSafe();
         // The keypad is swapped once the safe is locked; the states for the other kinds keep the
         // same order.
         scene.showDoorKind(PasswordClass::FourDigit);
     }},
    {QStringLiteral("door-pattern"),
     [](Scene& scene) {
         scene.window().lockSafe();
         scene.showDoorKind(PasswordClass::Pattern);
     }},
    {QStringLiteral("door-wheel"),
     [](Scene& scene) {
         scene.window().lockSafe();
         scene.showDoorKind(PasswordClass::Wheel);
     }},
    {QStringLiteral("door-wexdot"),
     [](Scene& scene) {
         scene.window().lockSafe();
         // For this kind showDoorKind also regenerates the keypad it finds on the door.
         scene.showDoorKind(PasswordClass::WexDot);
     }},
    {QStringLiteral("door-progress"),
     [](Scene& scene) {
         scene.window().lockSafe();
         scene.window().door()->showProgressActivityWithText(
             QStringLiteral("Your app is being optimized for your device and will be ready in a minute"));
         scene.window().door()->updateProgress(0.4);
     }},
    {QStringLiteral("main-open"), [](Scene&) {}},
    {QStringLiteral("main-locked"), [](Scene& scene) { scene.window().lockSafe(); }},
    {QStringLiteral("wizard-check-current"),
     [](Scene& scene) {
         // The workflow is built with the current main passcode, and release() passes it on as a
         // raw pointer. The callback uses the scene by reference, so it must not run once the
         // scene is gone.
         scene.manager().startWorkFlow(
             ChangePasswordWorkFlow::changePassword(PasswordClass::mainPassword(), [&scene](bool) {
                 scene.manager().dismissWorkflow();
             }).release());
     }},
});

} // namespace
} // namespace screenshots
