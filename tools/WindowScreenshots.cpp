// Shows the application's windows in named states, for a person to review, and saves "<name>.png" for each: the
// window or sheet drawn over the (dimmed) main window, as the user sees it. With no names, every state.
//
//   qv_window_screenshots <output directory> [<name>...] [--scale <factor>]
//
// Runs headless (offscreen platform) with animations off, in a fixture safe made in a temporary home; reads the
// built resources (see BundleResources). Every shell and browser window adds its states to the table below.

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

namespace {

// main() sets this passcode on the fixture safe and each Scene that opens the door types it again,
// so both must use the same constant.
const QString kFixturePasscode = QStringLiteral("correct horse battery");

// Handling one event often posts others (layout, paint, queued signals), so a single pass is not
// enough. This does not wait for timers that are still to run out; those on the manual clock need
// an advance().
void settle() {
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

// One scene: a fresh main window and window manager, torn down after the picture.
class Scene {
public:
    // The main window, with the safe open unless asked otherwise.
    explicit Scene(bool open = true) : clock_(std::make_shared<ManualClock>()) {
        // The clock and the window manager are replaced before the main window exists, so nothing
        // built below can pick up the ones of the scene before.
        Clock::setShared(clock_);
        WindowManager::setSharedInstance(nullptr);
        WindowManager& manager = WindowManager::sharedInstance();
        presenter_ = std::make_shared<WidgetModalPresenter>(manager);
        manager.setPresenter(presenter_);
        window_ = std::make_unique<MainWindowController>();
        delegate_ = std::make_unique<AppDelegate>(*window_, std::make_shared<AppActivity>());
        // The fixed size gives every picture the same frame, and the 1000 is the width in which
        // picture() centres a sheet.
        window_->resize(1000, 680);
        window_->show();
        settle();
        // This is the passcode and kind main() gave the fixture safe. The door handles it through
        // the event loop, hence the settle() that follows.
        if (open)
            window_->mainSplit()->openDoorWithPassword(kFixturePasscode, PasswordClass::LongPassword, window_->door());
        settle();
    }
    ~Scene() {
        // Takes the scene down in the reverse order of its making: open sheets and the wizard go
        // first, then the safe is locked while window and delegate are still there to react.
        WindowManager::sharedInstance().closeAll();
        window_->lockSafe();
        settle();
        // The delegate was built on a reference to the window, so it has to go before it. The
        // shared manager and clock are cleared last, since the window's own destruction may still
        // ask for them.
        delegate_.reset();
        window_.reset();
        WindowManager::setSharedInstance(nullptr);
        Clock::setShared(nullptr);
    }

    WindowManager& manager() { return WindowManager::sharedInstance(); }
    MainWindowController& window() { return *window_; }
    // Shows the door's keypad of another kind (the fixture safe's kind is the long password).
    void showDoorKind(const QString& kind) {
        // The door reads its kind from the defaults, so the setting is changed just for the load
        // and then put back. The defaults outlive the scene, and a kind left behind would show up
        // in the states drawn after this one.
        UserDefaults::sharedInstance().setValue(PasswordClassMain::PasswordTypeKey, kind);
        window_->door()->loadLoginController();
        if (auto* wexDot = window_->door()->findChild<WexDotKeypad*>())
            wexDot->regenerateKeypad();
        UserDefaults::sharedInstance().setValue(PasswordClassMain::PasswordTypeKey, PasswordClass::LongPassword);
        settle();
    }
    JWSetupWindowView* wizardView() { return JWSetupWindowView::viewOf(manager().workFlowWindow()); }
    // The widget of the wizard's current step, or null when no wizard runs or it has no controller
    // yet. It changes as the wizard moves on, so callers ask again after each move instead of
    // keeping the pointer.
    QWidget* stage() {
        JWSetupWindow* wizard = manager().workFlowWindow();
        return wizard && wizard->currentController()
                   ? qobject_cast<QWidget*>(wizard->currentController()->stageObject())
                   : nullptr;
    }
    // Without a wizard view nothing is clicked and the wizard stays where it is; the picture then
    // shows the earlier step, with no error.
    void clickContinue() {
        if (JWSetupWindowView* view = wizardView())
            view->nextButton()->click();
        settle();
    }
    // Picks a kind by its "action" value, emitting the list's signal as a click would. The row is
    // the index in the list of available kinds, so the stage must fill its rows from that same
    // list in the same order.
    void chooseKind(const QString& kind) {
        auto* list = stage() ? stage()->findChild<QListWidget*>() : nullptr;
        if (!list)
            return;
        const QList<QVariantMap> kinds = PasswordClass::availablePasswordTypeWithoutCombinationWheel();
        for (int i = 0; i < kinds.size(); ++i) {
            if (kinds.at(i).value(QStringLiteral("action")).toString() == kind)
                emit list->itemClicked(list->item(i));
        }
        settle();
    }
    // Enters a passcode in the current stage as a user would, with text and then Return. It works
    // on the long password keypad only; on any other stage it does nothing.
    void typePasscode(const QString& passcode) {
        auto* keypad = stage() ? stage()->findChild<LongPasswordKeypad*>() : nullptr;
        if (!keypad)
            return;
        keypad->field()->setText(passcode);
        emit keypad->field()->returnPressed();
        // The keypad hands its passcode over after a delay measured on the shared clock. That
        // clock is manual and stands still, so without this step the wizard would never receive
        // the passcode.
        clock_->advance(KeypadHandOver::kDelayMs);
        settle();
    }

    // The main window with the topmost modal element drawn where it shows: a sheet at the top, centred.
    QImage picture() {
        settle();
        QImage image = window_->grab().toImage();
        // The grab of the main window does not contain other top-level windows, so the modal one
        // is grabbed apart and painted in. Without one, the plain window is the picture.
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != window_.get()) {
            const QImage sheet = modal->grab().toImage();
            QPainter painter(&image);
            const qreal ratio = image.devicePixelRatio();
            // In logical pixels: a sheet 400 wide in the window of 1000 starts at x = 300, and its
            // top is level with the door's.
            const QPointF at((window_->width() - modal->width()) / 2.0, window_->door()->y());
            // A thin shadow line sets the sheet apart from the dimmed window.
            painter.setPen(QColor(0, 0, 0, 90));
            // The frame starts one pixel outside the sheet on the left and top, so the sheet
            // painted next does not cover it.
            painter.drawRect(QRectF(at - QPointF(1, 1), QSizeF(modal->size()) + QSizeF(1, 1)));
            // A grab on a high-density screen has more pixels than the widget has units: 800
            // pixels at ratio 2 are drawn 400 wide, which keeps the sheet in scale with the
            // window.
            painter.drawImage(QRectF(at, QSizeF(sheet.size()) / sheet.devicePixelRatio()), sheet);
            (void)ratio;
        }
        return image;
    }

private:
    std::shared_ptr<ManualClock> clock_;
    std::unique_ptr<MainWindowController> window_;
    std::unique_ptr<AppDelegate> delegate_;
    std::shared_ptr<WidgetModalPresenter> presenter_;
};

// The first set-up of a safe, taken through its first `steps` moves: 0 welcome, 1 kind, 2 new passcode,
// 3 questions.
void firstSetup(Scene& scene, int steps, const QString& kind = PasswordClass::LongPassword) {
    // As on a first launch: the door closed, no passcode area yet.
    scene.window().lockSafe();
    scene.window().door()->setRotatingViewVisible(false);
    // release() gives up ownership, so the manager receives a raw pointer and nothing here deletes
    // the workflow. The callback holds the scene by reference and must not run after the scene is
    // gone.
    scene.manager().startWorkFlow(ChangePasswordWorkFlow::firstMainPasswordSetupWithPassword({}, [&scene](bool) {
                                      scene.manager().dismissWorkflow();
                                  }).release());
    settle();
    // The tests add up: steps = 2 clicks Continue and then chooses the kind, because each step can
    // only be reached through the ones before.
    if (steps >= 1)
        scene.clickContinue();
    if (steps >= 2)
        scene.chooseKind(kind);
    if (steps >= 3) {
        // The same passcode is entered twice, once to set it and once to repeat it; typePasscode()
        // looks up the stage anew each time. This needs the long password kind, so callers that go
        // to step 3 leave `kind` at its default.
        scene.typePasscode(QStringLiteral("a new passcode"));
        scene.typePasscode(QStringLiteral("a new passcode"));
    }
}

using Stager = std::function<void(Scene&)>;

// The table is built on the first call and stays for the run, so main() can keep iterators into
// it. A map sorts its names, so a run without names draws "alert-three-buttons" before
// "alert-two-buttons", whatever the order here.
const std::map<QString, Stager>& states() {
    static const std::map<QString, Stager> table = {
        {QStringLiteral("alert-two-buttons"),
         [](Scene& scene) {
             // The call has to return with the alert still open, as picture() runs only after the
             // stager has ended. The same holds for every state that shows a sheet.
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
             auto* sheet = new WaitingProcessWindowController(&scene.window());
             (void)scene.manager().displaySheet(sheet);
         }},
        {QStringLiteral("wizard-welcome"), [](Scene& scene) { firstSetup(scene, 0); }},
        {QStringLiteral("wizard-kind"), [](Scene& scene) { firstSetup(scene, 1); }},
        {QStringLiteral("wizard-new-passcode"), [](Scene& scene) { firstSetup(scene, 2); }},
        {QStringLiteral("wizard-new-pin"), [](Scene& scene) { firstSetup(scene, 2, PasswordClass::FourDigit); }},
        {QStringLiteral("wizard-new-pattern"), [](Scene& scene) { firstSetup(scene, 2, PasswordClass::Pattern); }},
        {QStringLiteral("wizard-new-wexdot"), [](Scene& scene) { firstSetup(scene, 2, PasswordClass::WexDot); }},
        {QStringLiteral("wizard-questions"),
         [](Scene& scene) {
             firstSetup(scene, 3);
             // If the wizard did not get as far as the questions, the cast gives null and the
             // state is drawn as it stands. Just the first pair is filled in.
             if (auto* questions = qobject_cast<CPWFsetSecreteQuestions*>(scene.stage())) {
                 questions->question1()->setText(QStringLiteral("Name of my first pet?"));
                 questions->answer1()->setText(QStringLiteral("Rex"));
             }
         }},
        {QStringLiteral("wizard-newsletter"),
         [](Scene& scene) {
             firstSetup(scene, 3);
             // The questions stay unanswered here: the stage's check box is clicked instead, and
             // Continue then leads on to the next stage.
             if (auto* skip = scene.stage() ? scene.stage()->findChild<QCheckBox*>() : nullptr)
                 skip->click();
             scene.clickContinue();
         }},
        {QStringLiteral("door-long"), [](Scene& scene) { scene.window().lockSafe(); }},
        {QStringLiteral("door-pin"),
         [](Scene& scene) {
             // The Scene has opened the safe, so each door state locks it first to bring the door
             // back before changing its keypad.
             scene.window().lockSafe();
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
             // Unlike firstSetup(), this starts from the open safe and its existing main password,
             // so the wizard begins by asking for the current one.
             scene.manager().startWorkFlow(
                 ChangePasswordWorkFlow::changePassword(PasswordClass::mainPassword(), [&scene](bool) {
                     scene.manager().dismissWorkflow();
                 }).release());
         }},
    };
    return table;
}

// Returns 1 so that main() can report and leave in one statement.
int fail(const QString& message) {
    QTextStream(stderr) << message << '\n';
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("quiVern"));
    QApplication::setApplicationName(QStringLiteral("quiVern"));
    QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.isEmpty())
        return fail(QStringLiteral("usage: qv_window_screenshots <output directory> [<name>...]"));
    const QString output = arguments.takeFirst();
    if (!QDir().mkpath(output))
        return fail(QStringLiteral("cannot create %1").arg(output));

    // A fixture safe in a home of its own: nothing of the user's is read or written.
    QTemporaryDir home;
    // The directory is deleted when main() returns, after the last Scene has been destroyed, so no
    // scene loses its files while it is still in use.
    if (!home.isValid())
        return fail(QStringLiteral("no temporary directory"));
    // The home moves before the shared defaults are reset; the other way round, they could be
    // created again from the former home.
    Paths::setHome(home.path());
    UserDefaults::resetSharedInstance();
    // A fixed region and language keep the pictures the same whatever the computer's own settings
    // are.
    LocaleManager::setSharedManager(std::make_unique<LocaleManager>(QStringLiteral("US"), QStringLiteral("en")));
    Motion::setEnabled(false);
    // Must come before the first Scene, whose constructor opens the safe with this passcode. The
    // safe is made once and shared by all the scenes of the run.
    if (!PasswordClass::mainPassword()->setPasswordForTheFirstTime(kFixturePasscode, PasswordClass::LongPassword,
                                                                   QStringLiteral("Pet?"), QStringLiteral("Rex"),
                                                                   QStringLiteral("Town?"), QStringLiteral("Lyon")))
        return fail(QStringLiteral("the fixture safe could not be made"));

    QStringList names = arguments;
    if (names.isEmpty()) {
        for (const auto& [name, stager] : states())
            names << name;
    }
    int failures = 0;
    for (const QString& name : names) {
        // An unknown name or a failed save is reported and counted, but the rest are still drawn:
        // three names with one unknown give two pictures and exit code 1.
        const auto found = states().find(name);
        if (found == states().end()) {
            QTextStream(stderr) << "unknown state " << name << '\n';
            ++failures;
            continue;
        }
        // Made inside the loop so that each scene is torn down before the next one replaces the
        // shared clock and manager.
        Scene scene;
        found->second(scene);
        const QString path = QDir(output).filePath(name + QStringLiteral(".png"));
        if (!scene.picture().save(path)) {
            QTextStream(stderr) << "cannot write " << path << '\n';
            ++failures;
            continue;
        }
        QTextStream(stdout) << path << '\n';
    }
    return failures == 0 ? 0 : 1;
}
