/*
 * Draws a two-panel door over a content widget and runs the passcode entry in front of it. A keyed
 * passcode goes from the keypad through this class to the contained controller, which calls back
 * to open the door or to report a failure. Those requests go to DoorState, and its signals drive
 * the sliding, the shaking, the hiding of views and the notices to the controller. The passcode
 * card and the activity card share one place in rotatingView_, and the activity methods swap them.
 */
#include "shell/door/DoorContainerController.h"

#include "shell/door/DoorContainedViewController.h"
#include "shell/keypads/KeyboardInputChangePassword.h"
#include "shell/keypads/KeyboardInputViewController.h"
#include "shell/logic/DoorState.h"
#include "shell/logic/WindowManager.h"
#include "shell/toolkit/TextureView.h"

#include "platform/Log.h"
#include "platform/Notifications.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/resources/BundleResources.h"
#include "store/resources/LocaleManager.h"

#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace {
constexpr int kFrontWidth = 340;
constexpr int kFrontHeight = 380;
} // namespace

// The content becomes a child of the door and is destroyed with it. The inside controller is kept
// as a plain pointer that the door does not delete; it may be null, and then a keyed passcode goes
// nowhere.
DoorContainerController::DoorContainerController(QWidget* content, DoorContainedViewController* insideController,
                                                 QWidget* parent)
    : QWidget(parent), content_(content), insideController_(insideController), state_(new DoorState(this)) {
    setObjectName(QStringLiteral("DoorContainerController"));
    if (content_) {
        content_->setParent(this);
        content_->hide();
    }
    state_->setBusyCheck([] { return WindowManager::sharedInstance().isAppInBatch(); });

    // Two panels meet in the middle; each is shaded darker toward the seam.
    leftDoor_ = new TextureView(this);
    leftDoor_->setObjectName(QStringLiteral("leftDoor"));
    leftDoor_->setGradientWithStartingColor(QColor(58, 72, 92), QColor(38, 48, 64), 0);
    rightDoor_ = new TextureView(this);
    rightDoor_->setObjectName(QStringLiteral("rightDoor"));
    rightDoor_->setGradientWithStartingColor(QColor(38, 48, 64), QColor(58, 72, 92), 0);
    for (TextureView* panel : {leftDoor_, rightDoor_})
        panel->setDisableUserInteraction(true);

    // The passcode area in front of the panels; it is what shakes.
    rotatingView_ = new QWidget(this);
    rotatingView_->setObjectName(QStringLiteral("rotatingView"));
    hiddableView_ = new QFrame(rotatingView_);
    hiddableView_->setObjectName(QStringLiteral("hiddableView"));
    hiddableView_->setStyleSheet(QStringLiteral("QFrame#hiddableView { background-color: rgba(255, 255, 255, 235); "
                                                "border-radius: 10px; }"));
    titleLabel_ =
        new QLabel(LocaleManager::translate(QStringLiteral("Enter your passcode"), "PasswordWorkflow"), hiddableView_);
    titleLabel_->setObjectName(QStringLiteral("titleLabel"));
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setAlignment(Qt::AlignCenter);
    QFont titleFont = titleLabel_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() + 4);
    titleFont.setBold(true);
    titleLabel_->setFont(titleFont);
    // The card is nearly white under each theme, so its text colour is fixed and not left to the
    // palette.
    QPalette black = titleLabel_->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    titleLabel_->setPalette(black);
    failureLabel_ = new QLabel(hiddableView_);
    failureLabel_->setObjectName(QStringLiteral("failureLabel"));
    failureLabel_->setTextFormat(Qt::PlainText);
    failureLabel_->setAlignment(Qt::AlignCenter);
    failureLabel_->setWordWrap(true);
    QPalette red = failureLabel_->palette();
    red.setColor(QPalette::WindowText, QColor(176, 32, 32));
    failureLabel_->setPalette(red);
    failureLabel_->hide();
    auto* quiVernImage = new QLabel(hiddableView_);
    quiVernImage->setObjectName(QStringLiteral("quiVernImage"));
    quiVernImage->setAlignment(Qt::AlignCenter);
    const QString icon = BundleResources::pathForImageNamed(QStringLiteral("quiVern-Mac-icon"));
    if (!icon.isEmpty())
        quiVernImage->setPixmap(QIcon(icon).pixmap(56, 56));
    // Starts empty; showEntry puts the current keypad into its layout.
    loginPlaceholder_ = new QWidget(hiddableView_);
    loginPlaceholder_->setObjectName(QStringLiteral("loginPlaceholder"));
    new QVBoxLayout(loginPlaceholder_);
    loginPlaceholder_->layout()->setContentsMargins(0, 0, 0, 0);
    auto* front = new QVBoxLayout(hiddableView_);
    front->setContentsMargins(20, 22, 20, 20);
    front->setSpacing(14);
    front->addWidget(quiVernImage);
    front->addWidget(titleLabel_);
    front->addWidget(failureLabel_);
    front->addWidget(loginPlaceholder_, 1);

    activityView_ = new QFrame(rotatingView_);
    activityView_->setObjectName(QStringLiteral("activityView"));
    activityView_->setStyleSheet(QStringLiteral("QFrame#activityView { background-color: rgba(255, 255, 255, 235); "
                                                "border-radius: 10px; }"));
    activityText_ = new QLabel(activityView_);
    activityText_->setObjectName(QStringLiteral("activityText"));
    activityText_->setTextFormat(Qt::PlainText);
    activityText_->setWordWrap(true);
    activityText_->setAlignment(Qt::AlignCenter);
    activityText_->setPalette(black);
    spinningWheel_ = new QProgressBar(activityView_);
    spinningWheel_->setObjectName(QStringLiteral("spinningWheel"));
    // Equal minimum and maximum make Qt draw a busy bar that shows no amount.
    spinningWheel_->setRange(0, 0);
    spinningWheel_->setTextVisible(false);
    progressIndicator_ = new QProgressBar(activityView_);
    progressIndicator_->setObjectName(QStringLiteral("progressIndicator"));
    // The range matches updateProgress, which turns a fraction into a whole percentage.
    progressIndicator_->setRange(0, 100);
    auto* activity = new QVBoxLayout(activityView_);
    activity->setContentsMargins(24, 24, 24, 24);
    activity->setSpacing(16);
    activity->addStretch(1);
    activity->addWidget(activityText_);
    activity->addWidget(spinningWheel_);
    activity->addWidget(progressIndicator_);
    activity->addStretch(1);
    activityView_->hide();

    connect(state_, &DoorState::slide, this, &DoorContainerController::slide);
    connect(state_, &DoorState::shakeStep, this, &DoorContainerController::shakeStep);
    connect(state_, &DoorState::shakeEnded, this, [this] {
        // The area is back in its place, empty, and the next attempt goes straight into it.
        if (shakeMove_)
            shakeMove_->stop();
        // Must be zero before layoutFront runs, because that adds the offset to the home position.
        shakeOffset_ = 0;
        if (keyboardInputController_)
            keyboardInputController_->clearPassword();
        layoutFront();
        makeKeyBoardAvailable();
    });
    connect(state_, &DoorState::willOpen, this, [this] {
        if (insideController_)
            insideController_->doorWillOpen(this);
    });
    // The views are switched and the keypad emptied before the controller is told, so doorDidOpen
    // runs with the content already showing. Hiding the failure text here keeps an old message
    // from greeting the user at the next lock.
    connect(state_, &DoorState::didOpen, this, [this] {
        failureLabel_->hide();
        applyHiddenViews(true);
        if (keyboardInputController_)
            keyboardInputController_->clearPassword();
        if (insideController_)
            insideController_->doorDidOpen(this);
    });
    // The passcode area is emptied before it comes back into view, so nothing typed earlier is
    // left in it.
    connect(state_, &DoorState::willClose, this, [this] {
        if (insideController_)
            insideController_->doorWillClose(this);
        if (keyboardInputController_)
            keyboardInputController_->clearPassword();
    });
    // The keypad gets the keyboard last, once applyHiddenViews has brought the passcode area back;
    // a hidden keypad could not take keys.
    connect(state_, &DoorState::didClose, this, [this] {
        applyHiddenViews(false);
        if (insideController_)
            insideController_->doorDidClose(this);
        makeKeyBoardAvailable();
    });

    // Needs the placeholder and the layouts made above, since it puts the first keypad into them.
    loadLoginController();
    setRotatingViewVisible(PasswordClassMain::isPasswordAlreadySetup());
    applyHiddenViews(false);
    // A passcode of another kind needs another keypad.
    passwordTypeObserver_ = NotificationCenter::defaultCenter().addObserver(
        Notifications::passwordTypeChanged, [this](const Notification& note) { passwordTypeChanged(note.object); }, {},
        this);
}

DoorContainerController::~DoorContainerController() = default;

bool DoorContainerController::isDoorOpen() const {
    return state_->isDoorOpen();
}

bool DoorContainerController::isAnimating() const {
    return state_->isAnimating();
}

// Picks between the panel that also offers passcode changes and a plain keypad. The panel needs
// two links to the door: one for its buttons, set here, and one for typed passcodes, set in
// showEntry.
void DoorContainerController::loadLoginController() {
    const QString kind = insideController_ ? insideController_->doorPasswordType(this) : QString();
    if (insideController_ && insideController_->doorNeedChangePasswordCapability()) {
        auto* panel = new KeyboardInputChangePassword(kind, !kind.isEmpty(), loginPlaceholder_);
        panel->setPanelDelegate(this);
        showEntry(panel);
        return;
    }
    showEntry(KeyboardInputViewController::keyboardInputVCforType(kind, false, loginPlaceholder_));
}

// Each change of keypad goes through here. The old one is deleted before the new one joins the
// layout, so the placeholder does not hold two, and the delegate is set before the keypad can be
// seen or used. The title stands only above a plain keypad.
void DoorContainerController::showEntry(KeyboardInputViewController* entry) {
    delete keyboardInputController_;
    keyboardInputController_ = entry;
    keyboardInputController_->setDelegate(this);
    titleLabel_->setVisible(!qobject_cast<KeyboardInputChangePassword*>(entry));
    loginPlaceholder_->layout()->addWidget(keyboardInputController_);
    keyboardInputController_->show();
    layoutFront();
}

void DoorContainerController::changePasswordPressed() {
    if (insideController_)
        insideController_->doorChangePasswordRequiered();
}

// Makes the plain keypad directly; loadLoginController would bring the change panel back while the
// controller still asks for it.
void DoorContainerController::enterPasswordPressed() {
    const QString kind = insideController_ ? insideController_->doorPasswordType(this) : QString();
    showEntry(KeyboardInputViewController::keyboardInputVCforType(kind, false, loginPlaceholder_));
    makeKeyBoardAvailable();
}

void DoorContainerController::setupPasswordPressed() {
    if (insideController_)
        insideController_->doorSetupPasswordPressed();
}

void DoorContainerController::resetPasswordPressed() {
    if (insideController_)
        insideController_->doorResetPasswordPressed();
}

// Opening takes precedence over a new keypad: if the controller wants the door open, the keypad is
// left as it is. If it wants neither, nothing changes.
void DoorContainerController::passwordTypeChanged(const QVariant& passwordObject) {
    if (!insideController_)
        return;
    if (insideController_->doorMustOpenOnPasswordTypeChange(passwordObject)) {
        openDoorWithAnimation(true);
    } else if (insideController_->doorMustRefreshPasswordTypeOnPasswordTypeChange(passwordObject)) {
        const QString kind = insideController_->doorPasswordType(this);
        showEntry(KeyboardInputViewController::keyboardInputVCforType(kind, false, loginPlaceholder_));
    }
}

// A minimized main window is left without a change of focus.
void DoorContainerController::makeKeyBoardAvailable() {
    if (keyboardInputController_ && !WindowManager::sharedInstance().isMainWindowMinimized())
        keyboardInputController_->makeKeyboardFirstResponder();
}

// Acts on the passcode card inside rotatingView_, not on rotatingView_ itself, whose visibility
// follows the door's state. The card is seen only when both are shown.
void DoorContainerController::setRotatingViewVisible(bool visible) {
    hiddableView_->setVisible(visible);
}

void DoorContainerController::lockDoorWithAnimation(bool animated, bool evenWhileBusy) {
    // Asked anew at each lock, because a passcode may have been set up or removed since the last
    // one.
    setRotatingViewVisible(PasswordClassMain::isPasswordAlreadySetup());
    (void)state_->lock(animated, evenWhileBusy);
}

// Only passes the request on; the panels move and the controller is told when DoorState sends its
// signals.
void DoorContainerController::openDoorWithAnimation(bool animated) {
    (void)state_->open(animated);
}

// Sets the message before the shake so that both are seen together. The keypad is emptied in the
// shakeEnded handler, not here, and the message stays until the door has opened.
void DoorContainerController::authenticationFailedWithAnimation(bool animated) {
    failureLabel_->setText(LocaleManager::translate(QStringLiteral("Wrong passcode. Please try again.")));
    failureLabel_->show();
    state_->shake(animated);
}

bool DoorContainerController::keyboardInputShouldAcceptInput(KeyboardInputViewController*) {
    return state_->acceptsPasscode();
}

// Asks again although keyboardInputShouldAcceptInput gives the same answer to the keypad, since
// the door's state can change between typing and delivery. A passcode that arrives at the wrong
// moment is logged without its text and dropped.
void DoorContainerController::keyboardInputDidKeyPassword(KeyboardInputViewController*, const QString& password) {
    if (!state_->acceptsPasscode()) {
        QV_LOG(QStringLiteral("not expected case in keyboardInputViewController"));
        return;
    }
    if (insideController_)
        insideController_->doorAuthenticateWithPassword(this, password);
}

void DoorContainerController::showProgressActivityWithText(const QString& text) {
    activityText_->setText(text);
    // Back to zero, so the bar does not start with the amount of an earlier activity.
    progressIndicator_->setValue(0);
    progressIndicator_->show();
    spinningWheel_->hide();
    hiddableView_->hide();
    activityView_->show();
}

// Limits the fraction before scaling: 0.456 gives 46, 1.7 gives 100 and -0.2 gives 0. It also
// turns a spinning activity into a measured one, but does not bring up the activity card.
void DoorContainerController::updateProgress(double fraction) {
    progressIndicator_->setValue(qRound(qBound(0.0, fraction, 1.0) * 100.0));
    spinningWheel_->hide();
    progressIndicator_->show();
}

void DoorContainerController::hideProgressActivity() {
    activityView_->hide();
    // The passcode card returns only if there is a passcode to enter.
    setRotatingViewVisible(PasswordClassMain::isPasswordAlreadySetup());
}

void DoorContainerController::showSpinningActivityWithText(const QString& text) {
    activityText_->setText(text);
    progressIndicator_->hide();
    spinningWheel_->show();
    hiddableView_->hide();
    activityView_->show();
}

void DoorContainerController::hideSpinningActivity() {
    // Both kinds of activity use the same card, so one way of hiding serves both.
    hideProgressActivity();
}

bool DoorContainerController::isActivityShown() const {
    // Qt counts a widget as visible only when its parents are too, so this is false while
    // rotatingView_ is hidden, even if an activity was started.
    return activityView_->isVisible();
}

// Sets what is seen at rest. An open door shows just the content; a closed one shows the panels
// and, when DoorState says Closed, the passcode area. Content stays visible during a move because
// it appears between the panels.
void DoorContainerController::applyHiddenViews(bool open) {
    if (content_)
        content_->setVisible(open || state_->isAnimating());
    leftDoor_->setVisible(!open);
    rightDoor_->setVisible(!open);
    rotatingView_->setVisible(!open && state_->state() == DoorState::State::Closed);
    placePanels(open);
}

void DoorContainerController::placePanels(bool open) {
    // The right panel takes the odd pixel: at a width of 801 the left covers 400 and the right
    // 401, which leaves no gap. Open, they stand just outside, at -400 and 801.
    const int half = width() / 2;
    leftDoor_->setGeometry(open ? -half : 0, 0, half, height());
    rightDoor_->setGeometry(open ? width() : half, 0, width() - half, height());
    // The raising order sets the stack: panels above the content, the passcode area above the
    // panels.
    leftDoor_->raise();
    rightDoor_->raise();
    rotatingView_->raise();
}

void DoorContainerController::slide(bool opening, int durationMs) {
    // The content is drawn beneath the panels while they move; the passcode area goes first.
    rotatingView_->hide();
    if (content_)
        content_->show();
    leftDoor_->show();
    rightDoor_->show();
    // Puts the panels at the opposite end first, so the move has a known start even if an earlier
    // one was cut short.
    placePanels(!opening);
    // Without a duration the panels jump to their end position and no animation is made.
    if (durationMs <= 0) {
        placePanels(opening);
        return;
    }
    // The targets equal those of placePanels: opening at a width of 1000 takes the left panel from
    // 0 to -500 and the right from 500 to 1000.
    const int half = width() / 2;
    const QPoint leftTarget(opening ? -half : 0, 0);
    const QPoint rightTarget(opening ? width() : half, 0);
    for (auto [panel, target] : {std::pair{leftDoor_, leftTarget}, std::pair{rightDoor_, rightTarget}}) {
        auto* move = new QPropertyAnimation(panel, "pos", panel);
        move->setDuration(durationMs);
        move->setEasingCurve(QEasingCurve::InOutQuad);
        move->setEndValue(target);
        // Each animation deletes itself at its end, and as a child of its panel it also goes if
        // the panel is destroyed first.
        move->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void DoorContainerController::shakeStep(int dx, int durationMs) {
    // Each step aims at a place measured from the area's home, never from where the last step left it, so the
    // area cannot wander when a step ends late.
    if (shakeMove_)
        shakeMove_->stop();
    // The steps add up to a distance from home: 10, -20 and 10 give offsets of 10, -10 and 0, so
    // with home at 330 the targets are 340, 320 and 330.
    shakeOffset_ += dx;
    shakeMove_ = new QPropertyAnimation(rotatingView_, "pos", rotatingView_);
    shakeMove_->setDuration(durationMs);
    shakeMove_->setEasingCurve(QEasingCurve::InOutQuad);
    shakeMove_->setEndValue(frontGeometry().topLeft() + QPoint(shakeOffset_, 0));
    shakeMove_->start(QAbstractAnimation::DeleteWhenStopped);
}

// Centres the passcode area: a door of 1000 by 700 puts its corner at 330, 160.
QRect DoorContainerController::frontGeometry() const {
    return {(width() - kFrontWidth) / 2, (height() - kFrontHeight) / 2, kFrontWidth, kFrontHeight};
}

// Keeps the current shake offset, so a resize during a shake does not lose the displacement. The
// outer view is sized first because both cards take their size from it.
void DoorContainerController::layoutFront() {
    rotatingView_->setGeometry(frontGeometry().translated(shakeOffset_, 0));
    hiddableView_->setGeometry(rotatingView_->rect());
    activityView_->setGeometry(rotatingView_->rect());
}

// Nothing here is placed by a layout of the door itself, so content, panels and passcode area are
// all fitted to the new size by hand.
void DoorContainerController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (content_)
        content_->setGeometry(rect());
    placePanels(state_->isDoorOpen());
    layoutFront();
}
