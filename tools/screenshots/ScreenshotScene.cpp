/*
 * Builds the window a screenshot is taken of, drives it into a state and renders it to an image. A
 * Scene replaces the shared clock and window manager, opens the fixture safe if asked and clears
 * both again when destroyed, so two scenes must not overlap. The wizard helpers act on whatever
 * the shared manager's workflow window shows and settle after acting, so that the next helper sees
 * the new stage. States are kept in a table that Register fills.
 */
#include "ScreenshotScene.h"

#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"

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

#include "model/items/ItemInterationController.h"
#include "platform/AppActivity.h"
#include "platform/Clock.h"
#include "platform/Motion.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/records/ManagedObjectContext.h"
#include "store/resources/LocaleManager.h"
#include "store/stores/ContextManagement.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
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

namespace screenshots {

// The fixture safe has to open with this passcode; if it does not, the Scene constructor gives up
// after 30 seconds with a SceneError.
const QString kFixturePasscode = QStringLiteral("correct horse battery");

// Handling one event may post others, such as a layout request followed by a repaint, so the queue
// is run ten times. Timers and background work that are not yet due are not waited for.
void settle() {
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

Scene::Scene(bool open) : clock_(std::make_shared<ManualClock>()) {
    // The clock and the presenter are in place before the window and the delegate are built, so
    // code run by their constructors already finds the ones of this scene.
    Clock::setShared(clock_);
    WindowManager::setSharedInstance(nullptr);
    WindowManager& manager = WindowManager::sharedInstance();
    presenter_ = std::make_shared<WidgetModalPresenter>(manager);
    manager.setPresenter(presenter_);
    window_ = std::make_unique<MainWindowController>();
    delegate_ = std::make_unique<AppDelegate>(*window_, std::make_shared<AppActivity>());
    window_->resize(1000, 680);
    window_->show();
    settle();
    if (open) {
        window_->mainSplit()->openDoorWithPassword(kFixturePasscode, PasswordClass::LongPassword, window_->door());
        // Pictures that are out of date are made again before the door opens; the local and smart-view stores
        // open in the background, and the states make categories in them.
        QDeadlineTimer deadline(30000);
        // An open door is not enough: a state that adds categories also needs both contexts to
        // exist and both stores to be started, and these can come at different moments.
        const auto ready = [this] {
            ContextManagement& registry = ContextManagement::sharedInstance();
            return window_->door()->isDoorOpen() && registry.userLocalManagedObjectContext() &&
                   registry.isStartedForType(ContextObjectFactory::fileContextDefault()) &&
                   registry.userSmartViewsManagedObjectContext() &&
                   registry.isStartedForType(ContextObjectFactory::fileContextSmartViews());
        };
        while (!ready() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!ready())
            throw SceneError(QStringLiteral("the fixture safe did not open, or its stores did not start"));
    }
    settle();
}

// Windows close and the safe locks while the main window still exists, and settle runs the events
// this causes. The delegate goes before the window because it was built on a reference to it; the
// shared manager and clock are cleared last.
Scene::~Scene() {
    WindowManager::sharedInstance().closeAll();
    window_->lockSafe();
    settle();
    delegate_.reset();
    window_.reset();
    WindowManager::setSharedInstance(nullptr);
    Clock::setShared(nullptr);
}

WindowManager& Scene::manager() {
    return WindowManager::sharedInstance();
}

void Scene::showDoorKind(const QString& kind) {
    // The preference is set to the wanted kind just for the load of the login controller and then
    // put back, so the door shows another keypad while the stored kind ends as the long password.
    UserDefaults::sharedInstance().setValue(PasswordClassMain::PasswordTypeKey, kind);
    window_->door()->loadLoginController();
    if (auto* wexDot = window_->door()->findChild<WexDotKeypad*>())
        wexDot->regenerateKeypad();
    UserDefaults::sharedInstance().setValue(PasswordClassMain::PasswordTypeKey, PasswordClass::LongPassword);
    settle();
}

JWSetupWindowView* Scene::wizardView() {
    return JWSetupWindowView::viewOf(manager().workFlowWindow());
}

// Gives nullptr when no wizard is up, when it has no current controller, or when the stage object
// is not a widget.
QWidget* Scene::stage() {
    JWSetupWindow* wizard = manager().workFlowWindow();
    return wizard && wizard->currentController() ? qobject_cast<QWidget*>(wizard->currentController()->stageObject())
                                                 : nullptr;
}

void Scene::clickContinue() {
    if (JWSetupWindowView* view = wizardView())
        view->nextButton()->click();
    settle();
}

void Scene::chooseKind(const QString& kind) {
    auto* list = stage() ? stage()->findChild<QListWidget*>() : nullptr;
    if (!list)
        return;
    // Rows are matched by position, so the list has to show the kinds in exactly this order. A
    // kind that is not among them emits nothing.
    const QList<QVariantMap> kinds = PasswordClass::availablePasswordTypeWithoutCombinationWheel();
    for (int i = 0; i < kinds.size(); ++i) {
        if (kinds.at(i).value(QStringLiteral("action")).toString() == kind)
            emit list->itemClicked(list->item(i));
    }
    settle();
}

void Scene::typePasscode(const QString& passcode) {
    auto* keypad = stage() ? stage()->findChild<LongPasswordKeypad*>() : nullptr;
    if (!keypad)
        return;
    keypad->field()->setText(passcode);
    emit keypad->field()->returnPressed();
    // The hand-over after Return is timed by the scene's manual clock, so the delay is passed by
    // moving that clock, and settle then delivers what follows.
    clock_->advance(KeypadHandOver::kDelayMs);
    settle();
}

QImage Scene::picture() {
    settle();
    QImage image = window_->grab().toImage();
    QWidget* modal = QApplication::activeModalWidget();
    // A window of its own (the preferences) is drawn over the main window when nothing modal is up.
    auto* independent = qobject_cast<QWidget*>(WindowManager::sharedInstance().independentWindow());
    if (!modal && independent && independent->isVisible()) {
        const QImage other = independent->grab().toImage();
        QPainter painter(&image);
        const QPointF at((window_->width() - independent->width()) / 2.0,
                         (window_->height() - independent->height()) / 2.0);
        painter.setPen(QColor(0, 0, 0, 120));
        painter.drawRect(QRectF(at - QPointF(1, 1), QSizeF(independent->size()) + QSizeF(1, 1)));
        // A grab is measured in device pixels and the painter works in logical ones: at a ratio of
        // 2, a grab of 1200 by 800 is drawn 600 by 400.
        painter.drawImage(QRectF(at, QSizeF(other.size()) / other.devicePixelRatio()), other);
    }
    if (modal && modal != window_.get()) {
        const QImage sheet = modal->grab().toImage();
        QPainter painter(&image);
        const QPointF at((window_->width() - modal->width()) / 2.0, window_->door()->y());
        // A thin shadow line sets the sheet apart from the dimmed window.
        painter.setPen(QColor(0, 0, 0, 90));
        painter.drawRect(QRectF(at - QPointF(1, 1), QSizeF(modal->size()) + QSizeF(1, 1)));
        painter.drawImage(QRectF(at, QSizeF(sheet.size()) / sheet.devicePixelRatio()), sheet);
    }
    // A popover is a window of its own: drawn where it stands over the main window. One that reaches past the
    // window's edges, as it does on a desktop, widens the picture with a plain desktop around the window.
    if (QWidget* popup = QApplication::activePopupWidget()) {
        const QImage content = popup->grab().toImage();
        QPoint at = window_->mapFromGlobal(popup->pos());
        const QRect popupRect(at - QPoint(1, 1), popup->size() + QSize(2, 2));
        // A popup with its left edge at x = -20 gives a canvas starting at -21, counting the
        // one-pixel border; the window is then drawn at x = 21 and the popup at x = 1. A popup
        // fully inside leaves the canvas equal to the window.
        const QRect canvas = window_->rect().united(popupRect);
        if (canvas != window_->rect()) {
            const qreal ratio = image.devicePixelRatio();
            QImage wider((QSizeF(canvas.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            wider.setDevicePixelRatio(ratio);
            wider.fill(QColor(0x5a, 0x5f, 0x66));
            QPainter desk(&wider);
            desk.drawImage(QPointF(-canvas.topLeft()), image);
            desk.end();
            image = wider;
            at -= canvas.topLeft();
        }
        QPainter painter(&image);
        painter.setPen(QColor(0, 0, 0, 90));
        painter.drawRect(QRectF(QPointF(at) - QPointF(1, 1), QSizeF(popup->size()) + QSizeF(1, 1)));
        painter.drawImage(QRectF(QPointF(at), QSizeF(content.size()) / content.devicePixelRatio()), content);
    }
    return image;
}

void firstSetup(Scene& scene, int steps, const QString& kind) {
    // As on a first launch: the door closed, no passcode area yet.
    scene.window().lockSafe();
    scene.window().door()->setRotatingViewVisible(false);
    scene.manager().startWorkFlow(ChangePasswordWorkFlow::firstMainPasswordSetupWithPassword({}, [&scene](bool) {
                                      scene.manager().dismissWorkflow();
                                  }).release());
    settle();
    if (steps >= 1)
        scene.clickContinue();
    if (steps >= 2)
        scene.chooseKind(kind);
    if (steps >= 3) {
        // The same passcode goes in twice, as entry and confirmation. typePasscode does nothing
        // without a long-password keypad, so this step works just for that kind.
        scene.typePasscode(QStringLiteral("a new passcode"));
        scene.typePasscode(QStringLiteral("a new passcode"));
    }
}

std::map<QString, Stager>& states() {
    // Built on first use, because Register objects in other files fill it during static
    // initialisation, whose order between files is not fixed.
    static std::map<QString, Stager> table;
    return table;
}

Register::Register(std::initializer_list<std::pair<const QString, Stager>> entries) {
    // insert keeps an entry that is already there, so of two states with the same name the first
    // one registered stays.
    for (const auto& entry : entries)
        states().insert(entry);
}

std::shared_ptr<ItemInterationController> webAccountTemplate() {
    const auto config = ContextManagement::sharedInstance().configManagedObjectContext();
    if (!config)
        return nullptr;
    const auto found = config->executeFetchRequest(FetchRequest{
        QStringLiteral("ITEM"),
        Predicate::equal(QStringLiteral("ITEM_ID"), QStringLiteral("A2C4C5CB-CCA2-48F9-8031-14CC112C350F")),
        {}});
    // Exactly one record has to match: a failed fetch, no match or two matches all give nullptr.
    return found && found->size() == 1 ? ItemInterationController::ItemInterationControllerWithItem(found->first())
                                       : nullptr;
}

} // namespace screenshots
