#pragma once

#include <QObject>

#include <functional>
#include <memory>

class Clock;

// The rules of a lock door, without widgets: closed, opening, open, closing, and a shake while closed. The door
// window follows its signals with the same durations. Passcodes are taken only while the door is closed and
// still and its owner is not already working on one. A lock that cannot happen now (the door is opening, the
// owner is working on the unlock, the application is busy) is kept and honoured as soon as it can be, so the safe
// never stays open because a lock came at the wrong moment.
class DoorState : public QObject {
    Q_OBJECT
public:
    enum class State { Closed, Opening, Open, Closing };
    static constexpr int kSlideMs = 600;
    static constexpr int kShakeStepMs = 100;
    // The shake moves left, right past the start, and back: -10, +20, -10 points.
    static constexpr int kShakeStepCount = 3;

    explicit DoorState(QObject* parent = nullptr);
    ~DoorState() override;

    void setClock(std::shared_ptr<Clock> clock);
    // Whether the application is busy (batch work); a lock waits for the end (busyEnded()).
    void setBusyCheck(std::function<bool()> isBusy) { isBusy_ = std::move(isBusy); }

    [[nodiscard]] State state() const { return state_; }
    [[nodiscard]] bool isDoorOpen() const { return state_ == State::Open; }
    [[nodiscard]] bool isAnimating() const { return state_ == State::Opening || state_ == State::Closing || shaking_; }
    [[nodiscard]] bool isShaking() const { return shaking_; }
    [[nodiscard]] bool hasPendingLock() const { return pendingLock_; }
    [[nodiscard]] bool acceptsPasscode() const;

    // The owner works on an accepted passcode or on the unlock: no passcode is taken, a lock waits.
    void beginWork();
    // The work is over. A lock that came meanwhile happens now: on a closed door the owner is told the door
    // closes (willClose, didClose: it wipes its keys) and the answer is false, meaning the door must not open.
    [[nodiscard]] bool endWork();
    [[nodiscard]] bool isWorking() const { return working_; }
    // The application's batch work has ended: a waiting lock happens now.
    void busyEnded();

    // Opens a closed, still door; answers whether it started.
    bool open(bool animated);
    // Closes an open door; a lock that cannot happen now is kept. Answers whether the door started closing.
    // `evenWhileBusy` (the computer going to sleep) does not wait for the application's batch work.
    bool lock(bool animated, bool evenWhileBusy = false);
    // The answer to a wrong passcode.
    void shake(bool animated);

signals:
    void willOpen();
    void didOpen();
    void willClose();
    void didClose();
    // The panels slide; `opening` tells the direction. 0 ms: at once.
    void slide(bool opening, int durationMs);
    // One step of the shake: move by dx points over the duration.
    void shakeStep(int dx, int durationMs);
    // The shake is over: the entry is cleared.
    void shakeEnded();

private:
    // Answers false when the lock was honoured on a closed door.
    bool honourPendingLock();
    void finishSlide();
    void runShakeStep(int index);
    [[nodiscard]] bool lockMustWait(bool evenWhileBusy = false) const;

    std::shared_ptr<Clock> clock_;
    std::function<bool()> isBusy_;
    State state_ = State::Closed;
    bool shaking_ = false;
    bool working_ = false;
    bool pendingLock_ = false;
    bool pendingLockAnimated_ = true;
};
