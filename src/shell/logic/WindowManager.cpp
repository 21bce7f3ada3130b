/*
 * Keeps track of what is shown over the application: one alert, one sheet, one popover, one
 * independent window and one wizard at a time. The presenter does the actual showing; this code
 * decides what is allowed, remembers what is up and runs the outcome. Alerts, sheets over the main
 * window and wizards each hold a share of a common mask, which is shown with the first share and
 * hidden with the last. State is generally cleared before a presenter or an action is called, so
 * that calls coming back in find the item already gone.
 */
#include "shell/logic/WindowManager.h"

#include "shell/logic/JWSetupWindow.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedInstance.h"
#include "store/resources/LocaleManager.h"

namespace {

SharedInstance<WindowManager>& shared() {
    static SharedInstance<WindowManager> instance;
    return instance;
}

const QString kAnotherActionInProgress =
    QStringLiteral("Another action is in progress. Please make sure you finish it before starting a new one.");

AlertButton okButton() {
    return AlertButton{LocaleManager::translate(QStringLiteral("OK")), {}};
}

} // namespace

WindowManager::WindowManager() : presenter_(std::make_shared<ModalPresenter>()) {}

WindowManager::~WindowManager() {
    if (workFlowWindow_)
        workFlowWindow_->deleteLater();
}

WindowManager& WindowManager::sharedInstance() {
    return shared().get();
}

void WindowManager::setSharedInstance(std::unique_ptr<WindowManager> manager) {
    shared().set(std::move(manager));
}

void WindowManager::setPresenter(std::shared_ptr<ModalPresenter> presenter) {
    // Null brings back a plain ModalPresenter, so the other methods can call presenter_ without a
    // check.
    presenter_ = presenter ? std::move(presenter) : std::make_shared<ModalPresenter>();
}

void WindowManager::setMainWindow(QObject* window, QObject* mainTopView) {
    mainWindow_ = window;
    mainTopView_ = mainTopView;
}

bool WindowManager::isMainWindowMinimized() const {
    return mainWindow_ && presenter_->isMinimized(mainWindow_);
}

void WindowManager::setIsAppInBatch(bool busy) {
    // busyChanged is emitted on real changes only; setting the same value twice does not nest.
    if (isAppInBatch_ == busy)
        return;
    isAppInBatch_ = busy;
    emit busyChanged(busy);
}

int WindowManager::maskOwnerCount() const {
    // Each flag adds 0 or 1, the explicit masks their full number: an alert over a sheet with one
    // explicit mask gives 3.
    return int(alertMask_) + int(sheetMask_) + int(workflowMask_) + explicitMasks_;
}

// ---- Alerts -----------------------------------------------------------------------------------------------------

void WindowManager::displayInformation(const QString& title, const QString& message,
                                       const std::optional<AlertButton>& okButton,
                                       const std::optional<AlertButton>& cancelButton, int style, QObject* window,
                                       bool focusOnCancel) {
    displayInformation(title, message, okButton, cancelButton, std::nullopt, style, window, focusOnCancel);
}

void WindowManager::displayInformation(const QString& title, const QString& message,
                                       const std::optional<AlertButton>& okButton,
                                       const std::optional<AlertButton>& cancelButton,
                                       const std::optional<AlertButton>& otherButton, int style, QObject* window,
                                       bool focusOnCancel) {
    QList<AlertButton> buttons;
    // The order fixes the button indices: OK first, cancel last. closeAlert(), alertDidEnd() and
    // the unshown-alert path below all take the last button for the cancel one, so a new button
    // must go before it.
    for (const std::optional<AlertButton>* button : {&okButton, &otherButton, &cancelButton}) {
        if (*button)
            buttons << **button;
    }

    // Messages about the root document are not for the user; nobody may wait on them, so the cancel path runs.
    // The log keeps them whole: a failure dropped here must still be found.
    if (message.contains(QLatin1String("RootUserDocument"))) {
        QV_WARN(QStringLiteral("Alert not shown: %1: %2").arg(title, message));
        if (!buttons.isEmpty() && buttons.last().action)
            buttons.last().action();
        return;
    }

    // An alert still up is answered with its last button, so its caller gets an outcome before the
    // new one replaces it.
    closeAlert();

    AlertSpec spec;
    spec.id = ++lastAlertId_;
    spec.title = LocaleManager::translate(title);
    spec.message = LocaleManager::translate(message);
    for (const AlertButton& button : buttons)
        spec.buttons << button.label;
    spec.style = style;
    // Return triggers the first button. Focus on cancel applies to exactly two buttons, where
    // cancel is index 1; with one or three the index stays 0.
    spec.returnButtonIndex = (focusOnCancel && buttons.size() == 2) ? 1 : 0;

    // Recorded before the alert is shown, so an answer given from within showAlert() already finds
    // its id and buttons.
    alertId_ = spec.id;
    alertButtons_ = buttons;
    QObject* target = window ? window : availableWindow();
    // Only an alert on the main window takes the mask. The null test keeps a missing target from
    // matching a main window that is not set.
    if (target && target == mainWindow_)
        holdMask(MaskOwner::Alert);
    presenter_->showAlert(spec, target);
}

void WindowManager::displayWarningWithTitle(const QString& title, const QString& message) {
    displayInformation(title, message, std::nullopt, okButton(), Warning);
}

void WindowManager::displayCriticalWithTitle(const QString& title, const QString& message) {
    displayInformation(title, message, std::nullopt, okButton(), Critical);
}

void WindowManager::displayWarningWithMessage(const QString& message, QObject* window) {
    displayInformation(QStringLiteral("Warning"), message, std::nullopt, okButton(), Warning, window);
}

void WindowManager::displayCriticalWithMessage(const QString& message) {
    displayCriticalWithTitle(QStringLiteral("Error"), message);
}

void WindowManager::closeAlert() {
    if (alertId_ == 0)
        return;
    presenter_->dismissAlert(alertId_);
    // Counts as choosing the last button. An alert without buttons gives -1, which
    // runAlertButton() accepts: it resets the state and runs nothing.
    runAlertButton(alertButtons_.size() - 1);
}

// The topmost candidate wins: a sheet, then the wizard, then the independent window, but that one
// only while it has the keyboard focus. The result may be null when no main window is set.
QObject* WindowManager::availableWindow() const {
    if (sheetController_)
        return sheetController_;
    if (workFlowWindow_)
        return workFlowWindow_;
    if (independentWindow_ && presenter_->isKeyWindow(independentWindow_))
        return independentWindow_;
    return mainWindow_;
}

void WindowManager::alertDidEnd(quint64 alertId, int returnCode) {
    // An answer to an alert that was already closed or replaced carries an old id and is dropped,
    // so it cannot press a button of the current one.
    if (alertId == 0 || alertId != alertId_)
        return;
    const int count = alertButtons_.size();
    // Any code other than the first two means the last button. With OK, other and cancel, the
    // second code gives 1 and an unknown one 2; with a single button, the second code is held down
    // to 0.
    int index = count - 1;
    if (returnCode == kFirstButtonReturn)
        index = 0;
    else if (returnCode == kSecondButtonReturn)
        index = qMin(1, count - 1);
    runAlertButton(index);
}

void WindowManager::runAlertButton(int index) {
    // The alert is forgotten before its action runs: the action may show the next alert.
    const QList<AlertButton> buttons = std::exchange(alertButtons_, {});
    alertId_ = 0;
    // The mask share goes before the action too; released afterwards, it would take away the share
    // of an alert the action had just shown.
    releaseMask(MaskOwner::Alert);
    if (index >= 0 && index < buttons.size() && buttons.at(index).action)
        buttons.at(index).action();
}

// ---- Sheets -----------------------------------------------------------------------------------------------------

void WindowManager::refuseAsBusyElsewhere() {
    QV_LOG(QStringLiteral("a sheet is already open"));
    // If an alert is what stands in the way, displayInformation() closes it first and thereby runs
    // its last button's action.
    displayInformation(QStringLiteral("Warning"), kAnotherActionInProgress, std::nullopt, okButton(), std::nullopt,
                       Warning);
}

bool WindowManager::refusesSheet() {
    // Something already on screen is answered with a warning; batch work, tested afterwards, is
    // refused with a log line only.
    if (sheetController_ || alertId_ != 0 || workFlowWindow_) {
        refuseAsBusyElsewhere();
        return true;
    }
    if (isAppInBatch_) {
        QV_LOG(QStringLiteral("You can't do that now because the app is busy!"));
        return true;
    }
    return false;
}

bool WindowManager::displaySheet(QObject* sheetController) {
    // The refusals come first, so a refused sheet never leaves a mask behind.
    if (!sheetController || refusesSheet())
        return false;
    // This overload takes the mask; the one with a parent window does not, so a sheet put over the
    // independent window leaves the main view unmasked.
    holdMask(MaskOwner::Sheet);
    return displaySheet(sheetController, mainWindow_);
}

bool WindowManager::displaySheet(QObject* sheetController, QObject* parentWindow) {
    if (!sheetController || refusesSheet())
        return false;
    sheetController_ = sheetController;
    sheetParent_ = parentWindow;
    presenter_->showSheet(sheetController, parentWindow);
    return true;
}

void WindowManager::endSheet(int returnCode) {
    if (!sheetController_)
        return;
    QObject* sheet = sheetController_;
    const bool overMainWindow = sheetParent_ == mainWindow_;
    // Forgotten before the presenter dismisses it, so a windowWillClose() for the same sheet
    // during the call no longer matches. The parent was compared above because it is cleared here
    // as well.
    sheetController_ = nullptr;
    sheetParent_ = nullptr;
    presenter_->dismissSheet(sheet, returnCode);
    if (overMainWindow)
        releaseMask(MaskOwner::Sheet);
}

void WindowManager::closeSheet() {
    endSheet(1);
}

void WindowManager::closeSheetWithCancelCode() {
    endSheet(0);
}

void WindowManager::closeWaitingSheet() {
    // Compared by class name, which needs no header of that class here. Other sheets stay open.
    if (sheetController_ && sheetController_->inherits("WaitingProcessWindowController"))
        closeSheet();
}

void WindowManager::closeIndependantWindowSheet() {
    // Without the test of independentWindow_, a sheet that has no parent would match a missing
    // window, null against null.
    if (sheetController_ && independentWindow_ && sheetParent_ == independentWindow_)
        closeSheet();
}

// ---- Popover ----------------------------------------------------------------------------------------------------

void WindowManager::showPopoverWithController(QObject* content, QObject* fromView, bool animated) {
    // The old popover's popoverDidClose notification thus comes before the new one's
    // popoverWillShown.
    closePopover();
    popoverContent_ = content;
    NotificationCenter::defaultCenter().post(QStringLiteral("popoverWillShown"));
    presenter_->showPopover(content, fromView, animated);
}

void WindowManager::closePopover() {
    if (!popoverContent_)
        return;
    presenter_->dismissPopover();
    // Called directly so that the state is reset even if the presenter reports nothing. Should it
    // report the closing itself, the second call finds no content and the notification is still
    // posted once.
    popoverDidClose();
}

void WindowManager::popoverDidClose() {
    if (!popoverContent_)
        return;
    popoverContent_ = nullptr;
    NotificationCenter::defaultCenter().post(QStringLiteral("popoverDidClose"));
}

// ---- Independent window -----------------------------------------------------------------------------------------

void WindowManager::displayIndependentWindow(QObject* window) {
    if (!window)
        return;
    if (independentWindow_) {
        // The window already open is brought forward; the new one is neither kept nor shown, and
        // stays its caller's concern.
        presenter_->raiseWindow(independentWindow_);
        QV_LOG(QStringLiteral("only one independant window at a time"));
        return;
    }
    independentWindow_ = window;
    presenter_->showIndependentWindow(window);
}

void WindowManager::closeIndependantWindow() {
    if (!independentWindow_)
        return;
    // The sheet over the window ends first, with the cancel code, while its parent is still known.
    if (sheetController_ && sheetParent_ == independentWindow_)
        closeSheetWithCancelCode();
    QObject* window = independentWindow_;
    independentWindow_ = nullptr;
    presenter_->dismissIndependentWindow(window);
}

// For windows that close by themselves: the state is updated without asking the presenter to
// dismiss anything.
void WindowManager::windowWillClose(QObject* window) {
    if (!window)
        return;
    if (window == independentWindow_)
        independentWindow_ = nullptr;
    if (window == sheetController_) {
        // Closed by the user (Escape): the sheet is gone, and so is its share of the mask.
        if (sheetParent_ == mainWindow_)
            releaseMask(MaskOwner::Sheet);
        sheetController_ = nullptr;
        sheetParent_ = nullptr;
    }
}

// ---- Wizards ----------------------------------------------------------------------------------------------------

bool WindowManager::startWorkFlow(JWSetupWindow* wizard) {
    if (!wizard)
        return false;
    // Goes straight to the refusal in the other overload. Passing through closeAll() instead would
    // end the wizard that is running.
    if (workFlowWindow_)
        return startWorkFlow(wizard, mainWindow_);
    closeAll();
    holdMask(MaskOwner::Workflow);
    return startWorkFlow(wizard, mainWindow_);
}

bool WindowManager::startWorkFlow(JWSetupWindow* wizard, QObject* customWindow) {
    if (!wizard)
        return false;
    if (workFlowWindow_) {
        // The running wizard stays; the new one is refused and its owner learns it at once.
        QV_LOG(QStringLiteral("a workflow is already running"));
        refuseAsBusyElsewhere();
        // While set, dismissWorkflow() does nothing, so the refused wizard's completion cannot
        // take down the running one.
        refusingWorkflow_ = true;
        wizard->terminateSuccessfully(false);
        refusingWorkflow_ = false;
        // The refused wizard is disposed of here, so the caller must not use it after this false.
        wizard->deleteLater();
        return false;
    }
    workFlowWindow_ = wizard;
    wizard->setParent(this);
    presenter_->showWorkflow(wizard, customWindow);
    return true;
}

void WindowManager::endWorkFlow() {
    // Tells the wizard it ended without success; workFlowWindow_ and its mask share remain until
    // dismissWorkflow() is called.
    if (workFlowWindow_)
        workFlowWindow_->terminateSuccessfully(false);
}

void WindowManager::dismissWorkflow() {
    // A refused wizard's completion may call this: the running wizard is not its business.
    if (refusingWorkflow_ || !workFlowWindow_)
        return;
    // Cleared first, so a second call during the dismissal returns at once and the wizard is
    // scheduled for deletion only once.
    JWSetupWindow* wizard = std::exchange(workFlowWindow_, nullptr);
    presenter_->dismissWorkflow(wizard);
    releaseMask(MaskOwner::Workflow);
    wizard->deleteLater();
}

// ---- Mask -------------------------------------------------------------------------------------------------------

void WindowManager::addDisableView() {
    const int before = maskOwnerCount();
    // Explicit masks nest: two calls here need two of removeDisableView().
    ++explicitMasks_;
    updateMask(before);
}

void WindowManager::removeDisableView() {
    // An unmatched removal must not make the count negative, since that would cancel out a share
    // held by an alert, sheet or wizard.
    if (explicitMasks_ == 0) {
        QV_LOG(QStringLiteral("Not expected case: no mask to remove"));
        return;
    }
    const int before = maskOwnerCount();
    --explicitMasks_;
    updateMask(before);
}

void WindowManager::holdMask(MaskOwner owner) {
    const int before = maskOwnerCount();
    bool& held = owner == MaskOwner::Alert ? alertMask_ : owner == MaskOwner::Sheet ? sheetMask_ : workflowMask_;
    // A flag, not a counter: holding twice is still one share, and releasing one that is not held
    // changes nothing.
    held = true;
    updateMask(before);
}

void WindowManager::releaseMask(MaskOwner owner) {
    const int before = maskOwnerCount();
    bool& held = owner == MaskOwner::Alert ? alertMask_ : owner == MaskOwner::Sheet ? sheetMask_ : workflowMask_;
    held = false;
    updateMask(before);
}

// Acts only when the total leaves or reaches zero, so callers take `before` ahead of their change.
// A sheet (0 to 1) shows the mask, an alert over it (1 to 2) and its end (2 to 1) do nothing, and
// closing the sheet (1 to 0) hides it.
void WindowManager::updateMask(int before) {
    const int after = maskOwnerCount();
    if (before == 0 && after > 0) {
        // Set before the presenter and the listeners run, so they already read the new state.
        masked_.store(true);
        presenter_->showMask(mainTopView_);
        emit maskAdded();
    } else if (before > 0 && after == 0) {
        masked_.store(false);
        presenter_->hideMask();
        emit maskRemoved();
    }
}

void WindowManager::closeAll() {
    // Comes first and takes along a sheet lying over that window; the sheet call further down then
    // deals with one that is still open elsewhere. Alerts, the wizard and sheets all end through
    // their cancel outcome, so their actions may run during this call.
    closeIndependantWindow();
    closeAlert();
    closePopover();
    endWorkFlow();
    closeSheetWithCancelCode();
    presenter_->closeFilePanels();
}
