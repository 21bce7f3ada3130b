/*
 * Drives the chain of stages through an index that starts at -1. Each request goes through
 * queueMove() to move(), which runs the leaving stage's hook, reads the chain again, prepares the
 * entered stage, changes the index and announces it. finishMove() then runs the "did" hooks, at
 * once or when the slide is over. terminateSuccessfully() is the single way out, and its flag
 * stops later moves. Stages are owned through their carrying objects, whether or not they are
 * still in the chain.
 */
#include "shell/logic/JWSetupWindow.h"

#include "shell/logic/JWSetupWindowStage.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Motion.h"
#include "store/resources/LocaleManager.h"

#include <QGuiApplication>

namespace {
// The mark sits on the stage's object, so it lasts exactly as long as the object it describes.
constexpr const char* kLoadedProperty = "quivernStageLoaded";
}

std::unique_ptr<JWSetupWindow> JWSetupWindow::create(const QList<JWSetupWindowStage*>& stages,
                                                     CompletionHandler completion) {
    // Ownership passes even when creation fails: the stages are deleted here, so the caller must
    // not use them after a nullptr.
    if (stages.isEmpty() || !completion) {
        for (JWSetupWindowStage* stage : stages)
            delete stage->stageObject();
        return nullptr;
    }
    return std::unique_ptr<JWSetupWindow>(new JWSetupWindow(stages, std::move(completion)));
}

JWSetupWindow::JWSetupWindow(const QList<JWSetupWindowStage*>& stages, CompletionHandler completion)
    : completion_(std::move(completion)), clock_(Clock::shared()) {
    for (JWSetupWindowStage* stage : stages) {
        stages_ << stage;
        adopt(stage);
    }
    // The first stage comes on screen once the caller has shown the wizard.
    queueMove(+1);
}

JWSetupWindow::~JWSetupWindow() {
    // Removed stages are still listed here. The guarded pointers read null for those already
    // destroyed, so nothing is deleted twice.
    for (const QPointer<QObject>& object : std::as_const(owned_))
        delete object.data();
}

// Records ownership and gives the stage its way back to the wizard; every stage that joins the
// chain passes through here.
void JWSetupWindow::adopt(JWSetupWindowStage* stage) {
    owned_ << QPointer<QObject>(stage->stageObject());
    stage->setSetupWindow(this);
}

void JWSetupWindow::setClock(std::shared_ptr<Clock> clock) {
    clock_ = clock ? std::move(clock) : Clock::shared();
}

void JWSetupWindow::addNextViewController(JWSetupWindowStage* stage) {
    if (!stage)
        return;
    // With index 1 of three stages the new one lands at 2, ahead of the old third. Before the
    // first move the index is -1 and the stage goes to 0.
    stages_.insert(qBound(0, currentStage_ + 1, int(stages_.size())), stage);
    adopt(stage);
}

void JWSetupWindow::addFinalViewController(JWSetupWindowStage* stage) {
    if (!stage)
        return;
    stages_ << stage;
    adopt(stage);
}

void JWSetupWindow::removeViewController(JWSetupWindowStage* stage) {
    // A stage that is not in the chain is ignored, so a second call for the same stage does
    // nothing.
    if (!stages_.removeOne(stage))
        return;
    // A stage may remove itself from its own hook. Deferred deletion keeps it valid until that
    // hook and the rest of move() have returned.
    if (QObject* object = stage->stageObject())
        object->deleteLater();
}

void JWSetupWindow::progressToNextStage() {
    queueMove(+1);
}

void JWSetupWindow::revertToPreviousStage() {
    queueMove(-1);
}

void JWSetupWindow::cancel() {
    terminateSuccessfully(false);
}

// Only this path respects the hidden button; cancel() ends the wizard regardless.
void JWSetupWindow::cancelOperation() {
    if (!hideCancelButton_)
        terminateSuccessfully(false);
}

void JWSetupWindow::terminateSuccessfully(bool success) {
    if (ended_)
        return;
    // Set before anything is announced, so a slot or handler that cancels again cannot report a
    // second result.
    ended_ = true;
    emit ended(success);
    // The handler may dismiss and destroy the wizard: nothing of it is touched afterwards.
    const CompletionHandler completion = completion_;
    if (completion)
        completion(success);
}

JWSetupWindowStage* JWSetupWindow::currentController() const {
    if (currentStage_ < 0 || currentStage_ >= stages_.size()) {
        QV_LOG(QStringLiteral("case not expected"));
        return nullptr;
    }
    return stages_.at(currentStage_);
}

// Null before the first stage is shown, which the button getters below rely on: they then fall
// back to enabled buttons and default titles.
JWSetupWindowStage* JWSetupWindow::stageOnScreen() const {
    return currentStage_ >= 0 && currentStage_ < stages_.size() ? stages_.at(currentStage_) : nullptr;
}

void JWSetupWindow::setHideCancelButton(bool hide) {
    hideCancelButton_ = hide;
    emit cancelButtonHiddenChanged(hide);
}

void JWSetupWindow::setBackgroundImage(const QImage& image) {
    backgroundImage_ = image;
    emit backgroundImageChanged();
}

bool JWSetupWindow::isContinueEnabled() const {
    const JWSetupWindowStage* stage = stageOnScreen();
    // Three cases: no stage or no opinion gives true, otherwise the stage's own answer counts.
    return !stage || stage->canContinue().value_or(true);
}

bool JWSetupWindow::isBackEnabled() const {
    const JWSetupWindowStage* stage = stageOnScreen();
    return !stage || stage->canGoBack().value_or(true);
}

QString JWSetupWindow::continueButtonTitle() const {
    const JWSetupWindowStage* stage = stageOnScreen();
    if (stage) {
        if (const std::optional<QString> title = stage->continueButtonTitle())
            return *title;
    }
    return LocaleManager::translate(QStringLiteral("Continue"));
}

QString JWSetupWindow::backButtonTitle() const {
    const JWSetupWindowStage* stage = stageOnScreen();
    if (stage) {
        if (const std::optional<QString> title = stage->backButtonTitle())
            return *title;
    }
    return LocaleManager::translate(QStringLiteral("Back"));
}

void JWSetupWindow::stageStateChanged(JWSetupWindowStage* stage) {
    // Changes in stages that are off screen are dropped; the buttons are read again when such a
    // stage is entered.
    if (stage && stage == stageOnScreen())
        emit buttonsChanged();
}

void JWSetupWindow::queueMove(int direction) {
    if (ended_ || moveQueued_ || isAnimating_)
        return;
    moveQueued_ = true;
    // With the wizard as context, Qt discards the queued call if the wizard is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, direction] {
            // Cleared before the move, so a move that is refused or has nowhere to go does not
            // block the next request.
            moveQueued_ = false;
            move(direction);
        },
        Qt::QueuedConnection);
}

void JWSetupWindow::move(int direction) {
    if (ended_)
        return;
    if (direction > 0 && currentStage_ >= stages_.size())
        return;
    // The first stage has nothing before it, so going back from index 0 does not even run its
    // hook.
    if (direction < 0 && currentStage_ <= 0)
        return;

    JWSetupWindowStage* left = stageOnScreen();
    // Clears any refusal left over from outside a move, so only one made during the coming hook
    // counts.
    moveRefused_ = false;
    if (left) {
        if (direction > 0)
            left->willProgressToNextStage();
        else
            left->willRevertToPreviousStage();
    }
    // The hook may have ended the wizard or asked to stay. In both cases the index is unchanged
    // and no signal is sent; a refusal also works when going back.
    if (ended_ || std::exchange(moveRefused_, false))
        return;

    // The hook may have inserted or removed stages: the chain is read afresh.
    const int index = currentStage_ + direction;
    // With three stages and index 2, going on gives 3 and ends with success. If the hook has just
    // added a stage, 3 is valid and the wizard continues.
    if (direction > 0 && index >= stages_.size()) {
        terminateSuccessfully(true);
        return;
    }
    // Going back can also miss the chain if the hook removed several stages: from index 2 with one
    // stage left, index 1 no longer exists.
    if (index < 0 || index >= stages_.size())
        return;
    JWSetupWindowStage* entered = stages_.at(index);
    if (QObject* object = entered->stageObject(); object && !object->property(kLoadedProperty).toBool()) {
        object->setProperty(kLoadedProperty, true);
        entered->loadStage();
    }
    if (direction > 0)
        entered->willProgressToStage();
    else
        entered->willRevertToStage();
    // Data follows the user in both directions, replacing what the entered stage held. It arrives
    // after the "will" hook, so that hook still sees the old data.
    if (funnelsRepresentedObjects_ && left)
        entered->setRepresentedObject(left->representedObject());

    // Changed only after the "will" hooks, and before the signals, so that listeners asking for
    // titles or button states get those of the entered stage.
    currentStage_ = index;
    int duration = 0;
    // The first stage has nothing to slide away and appears at once. Holding Shift selects the
    // slow duration.
    if (animates_ && left) {
        const bool slow = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
        duration = slow ? Motion::slowMs() : Motion::standardMs();
    }
    emit stageShown(entered, left, direction, duration);
    emit buttonsChanged();
    if (duration > 0) {
        isAnimating_ = true;
        // Either stage may be destroyed during the slide. The guards turn such a stage into null,
        // and finishMove() skips its hook.
        QPointer<QObject> leftObject = left ? left->stageObject() : nullptr;
        QPointer<QObject> enteredObject = entered->stageObject();
        clock_->schedule(duration, this, [this, left, entered, leftObject, enteredObject, direction] {
            // Cleared first, so that a "did" hook may ask for the next move.
            isAnimating_ = false;
            finishMove(leftObject ? left : nullptr, enteredObject ? entered : nullptr, direction);
        });
    } else {
        finishMove(left, entered, direction);
    }
}

// The leaving stage hears of the finished move before the entered one, in both directions.
void JWSetupWindow::finishMove(JWSetupWindowStage* left, JWSetupWindowStage* entered, int direction) {
    if (direction > 0) {
        if (left)
            left->didProgressToNextStage();
        if (entered)
            entered->didProgressToStage();
    } else {
        if (left)
            left->didRevertToPreviousStage();
        if (entered)
            entered->didRevertToStage();
    }
    emit buttonsChanged();
}
