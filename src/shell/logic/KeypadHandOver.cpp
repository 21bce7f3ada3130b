/*
 * Accepts one entry at a time, holds it for the delay and then emits it from a fresh event. The
 * owner is asked only when an entry is offered, not again at delivery.
 */
#include "shell/logic/KeypadHandOver.h"

#include "platform/Clock.h"

KeypadHandOver::KeypadHandOver(QObject* parent) : QObject(parent), clock_(Clock::shared()) {}

KeypadHandOver::~KeypadHandOver() = default;

void KeypadHandOver::setClock(std::shared_ptr<Clock> clock) {
    clock_ = clock ? std::move(clock) : Clock::shared();
}

bool KeypadHandOver::offer(const QString& entry) {
    if (handingOver_)
        return false;
    if (shouldAccept_ && !shouldAccept_())
        return false;
    handingOver_ = true;
    clock_->schedule(kDelayMs, this, [this, entry] {
        // Released before the signal, so the owner's handler can already offer another entry.
        handingOver_ = false;
        // The owner's check never runs inside the keypad's own call.
        QMetaObject::invokeMethod(
            this, [this, entry] { emit handedOver(entry); }, Qt::QueuedConnection);
    });
    return true;
}
