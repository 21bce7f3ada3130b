/*
 * Runs the door as a state machine in which the clock ends each slide and shake step, and signals
 * tell the owner and the window what to do. open() and lock() start a slide and finishSlide()
 * completes it. A lock that has to wait is remembered in pendingLock_, and honourPendingLock()
 * tries it again when work ends, batch work ends or the door has finished opening.
 */
#include "shell/logic/DoorState.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Motion.h"

namespace {
// The steps add up to 0 (-10, then +10, then 0), so the door ends where it began.
constexpr int kShakeSteps[DoorState::kShakeStepCount] = {-10, 20, -10};
}

DoorState::DoorState(QObject* parent) : QObject(parent), clock_(Clock::shared()) {}

DoorState::~DoorState() = default;

void DoorState::setClock(std::shared_ptr<Clock> clock) {
    clock_ = clock ? std::move(clock) : Clock::shared();
}

bool DoorState::acceptsPasscode() const {
    return state_ == State::Closed && !shaking_ && !working_;
}

bool DoorState::lockMustWait(bool evenWhileBusy) const {
    // evenWhileBusy lifts only the batch work condition; an opening door or work on a passcode
    // still delays the lock.
    return state_ == State::Opening || working_ || (!evenWhileBusy && isBusy_ && isBusy_());
}

void DoorState::beginWork() {
    working_ = true;
}

bool DoorState::endWork() {
    // Must be cleared before the pending lock is tried, because lockMustWait() refuses while it is
    // set.
    working_ = false;
    return honourPendingLock();
}

void DoorState::busyEnded() {
    (void)honourPendingLock();
}

bool DoorState::honourPendingLock() {
    // True here means that no lock was carried out on a closed door, so the owner may go on to
    // open it.
    if (!pendingLock_ || lockMustWait())
        return true;
    pendingLock_ = false;
    if (state_ == State::Open) {
        (void)lock(pendingLockAnimated_);
        return true;
    }
    if (state_ == State::Closed) {
        // The unlock was under way: it ends here and nothing opens.
        emit willClose();
        emit didClose();
        return false;
    }
    return true;
}

bool DoorState::open(bool animated) {
    if (state_ != State::Closed || shaking_)
        return false;
    emit willOpen();
    // With a duration of 0 the slide finishes inside this call, so didOpen is emitted before
    // open() returns.
    const int duration = animated ? Motion::durationMs(kSlideMs) : 0;
    state_ = State::Opening;
    emit slide(true, duration);
    if (duration > 0)
        clock_->schedule(duration, this, [this] { finishSlide(); });
    else
        finishSlide();
    return true;
}

bool DoorState::lock(bool animated, bool evenWhileBusy) {
    // A closed door has nothing to lock unless an unlock is being worked on; that case goes on to
    // be kept as pending.
    if (state_ == State::Closing || (state_ == State::Closed && !working_))
        return false;
    if (lockMustWait(evenWhileBusy)) {
        QV_LOG(QStringLiteral("Lock kept until the door can close"));
        pendingLock_ = true;
        pendingLockAnimated_ = animated;
        return false;
    }
    pendingLock_ = false;
    // The owner wipes its keys here, before anything moves.
    emit willClose();
    const int duration = animated ? Motion::durationMs(kSlideMs) : 0;
    state_ = State::Closing;
    emit slide(false, duration);
    if (duration > 0)
        clock_->schedule(duration, this, [this] { finishSlide(); });
    else
        finishSlide();
    return true;
}

void DoorState::finishSlide() {
    if (state_ == State::Opening) {
        // The state changes before the signal, so receivers of didOpen already see an open door. A
        // lock that arrived during the slide follows only afterwards, closing the door again.
        state_ = State::Open;
        emit didOpen();
        (void)honourPendingLock();
    } else if (state_ == State::Closing) {
        state_ = State::Closed;
        emit didClose();
    }
}

void DoorState::shake(bool animated) {
    if (state_ != State::Closed || shaking_)
        return;
    // Without motion the steps are skipped, but shakeEnded is still emitted, since the entry is
    // cleared on it.
    if (!animated || Motion::durationMs(kShakeStepMs) == 0) {
        emit shakeEnded();
        return;
    }
    shaking_ = true;
    runShakeStep(0);
}

void DoorState::runShakeStep(int index) {
    if (index >= kShakeStepCount) {
        // Reset before the signal, so the shake no longer blocks acceptsPasscode() when receivers
        // react.
        shaking_ = false;
        emit shakeEnded();
        return;
    }
    const int duration = Motion::durationMs(kShakeStepMs);
    emit shakeStep(kShakeSteps[index], duration);
    clock_->schedule(duration, this, [this, index] { runShakeStep(index + 1); });
}
