/*
 * Checks the door's states, its slides and shakes, and what becomes of a lock that comes at an
 * unsuitable moment. Signals go into one list, so their order can be compared, and slides end only
 * when a test advances the clock. A lock requested during the opening slide, while busy or between
 * beginWork and endWork returns false and stays pending until that condition ends.
 */
#include "ShellFixture.h"

#include "shell/logic/DoorState.h"

namespace {

class DoorStateTest : public ShellFixture {
public:
    using ShellFixture::clock_;

    DoorStateTest() {
        // The motion switch is not part of the door and one test turns it off, so it is set again
        // for each test.
        Motion::setEnabled(true);
        door.setClock(clock_);
        // The lambda reads the flag at the time of asking, so a test can change it after the
        // set-up.
        door.setBusyCheck([this] { return busy; });
        QObject::connect(&door, &DoorState::willOpen, [this] { events << "willOpen"; });
        QObject::connect(&door, &DoorState::didOpen, [this] { events << "didOpen"; });
        QObject::connect(&door, &DoorState::willClose, [this] { events << "willClose"; });
        QObject::connect(&door, &DoorState::didClose, [this] { events << "didClose"; });
        QObject::connect(&door, &DoorState::shakeEnded, [this] { events << "shakeEnded"; });
        QObject::connect(&door, &DoorState::shakeStep, [this](int dx, int) { events << QString::number(dx); });
    }
    // Clears the events so that a case lists only what follows the opening. A failed ASSERT leaves
    // this helper but not its caller.
    void openFully() {
        ASSERT_TRUE(door.open(true));
        clock_->advance(DoorState::kSlideMs);
        events.clear();
    }

    DoorState door;
    bool busy = false;
    QStringList events;
};

TEST_F(DoorStateTest, OpensAndClosesWithSlidesAndTakesPasscodesOnlyWhenClosedAndStill) {
    EXPECT_TRUE(door.acceptsPasscode());
    ASSERT_TRUE(door.open(true));
    EXPECT_EQ(door.state(), DoorState::State::Opening);
    EXPECT_FALSE(door.acceptsPasscode());
    EXPECT_FALSE(door.open(true)); // a second slide does nothing
    // One millisecond short of the slide's length the door must not count as open yet.
    clock_->advance(DoorState::kSlideMs - 1);
    EXPECT_FALSE(door.isDoorOpen());
    clock_->advance(1);
    EXPECT_TRUE(door.isDoorOpen());
    EXPECT_FALSE(door.acceptsPasscode());
    ASSERT_TRUE(door.lock(true));
    EXPECT_EQ(events, (QStringList{"willOpen", "didOpen", "willClose"})); // keys go before anything moves
    clock_->advance(DoorState::kSlideMs);
    EXPECT_EQ(events.last(), QStringLiteral("didClose"));
    EXPECT_FALSE(door.lock(true)); // closing a closed door: nothing
    EXPECT_EQ(events.size(), 4);
}

// The cases share one door, so each must end closed for the next to start. In the last one the
// door never opened: endWork returns false and both closing signals come at once, with no slide
// between them.
TEST_F(DoorStateTest, LocksThatComeAtTheWrongMomentAreKept) {
    const struct {
        const char* when;
        std::function<void(DoorStateTest&)> before;
        std::function<void(DoorStateTest&)> release;
        QStringList events;
    } cases[] = {
        {"during the opening slide",
         [](DoorStateTest& t) { ASSERT_TRUE(t.door.open(true)); },
         [](DoorStateTest& t) { t.clock_->advance(DoorState::kSlideMs); },
         {"willOpen", "didOpen", "willClose"}},
        {"while the application is busy",
         [](DoorStateTest& t) {
             t.openFully();
             t.busy = true;
         },
         [](DoorStateTest& t) {
             // The flag is cleared before the door is told, so a busy check made at that moment
             // already finds the application idle.
             t.busy = false;
             t.door.busyEnded();
         },
         {"willClose"}},
        {"while the open safe's owner works",
         [](DoorStateTest& t) {
             t.openFully();
             t.door.beginWork();
         },
         [](DoorStateTest& t) { EXPECT_TRUE(t.door.endWork()); },
         {"willClose"}},
        {"during the unlock work, before the door opened",
         [](DoorStateTest& t) { t.door.beginWork(); },
         [](DoorStateTest& t) { EXPECT_FALSE(t.door.endWork()); },
         {"willClose", "didClose"}},
    };
    for (const auto& c : cases) {
        DoorStateTest& t = *this;
        events.clear();
        c.before(t);
        EXPECT_FALSE(door.lock(true)) << c.when;
        EXPECT_TRUE(door.hasPendingLock()) << c.when;
        c.release(t);
        EXPECT_FALSE(door.hasPendingLock()) << c.when;
        // Compared before the clock moves on, which is why didClose is missing from the first
        // three lists.
        EXPECT_EQ(events, c.events) << c.when;
        clock_->advance(DoorState::kSlideMs);
        EXPECT_EQ(door.state(), DoorState::State::Closed) << c.when;
    }
}

TEST_F(DoorStateTest, WrongPasscodeShakesThreeStepsBackToWhereItWas) {
    door.shake(true);
    EXPECT_TRUE(door.isAnimating());
    EXPECT_FALSE(door.acceptsPasscode());
    EXPECT_FALSE(door.open(true));
    clock_->advance(3 * DoorState::kShakeStepMs);
    // The steps are relative moves: from 0 to -10, then 10, then back to 0, so they must add up to
    // zero.
    EXPECT_EQ(events, (QStringList{"-10", "20", "-10", "shakeEnded"}));
    EXPECT_FALSE(door.isAnimating());
    EXPECT_TRUE(door.acceptsPasscode());

    events.clear();
    // Without animation only the end is signalled, within the call itself, so a listener waiting
    // for it still gets it.
    door.shake(false);
    EXPECT_EQ(events, QStringList{"shakeEnded"});
}

TEST_F(DoorStateTest, WithoutAnimationEverythingHappensAtOnce) {
    Motion::setEnabled(false);
    ASSERT_TRUE(door.open(true));
    EXPECT_TRUE(door.isDoorOpen());
    ASSERT_TRUE(door.lock(true));
    EXPECT_EQ(door.state(), DoorState::State::Closed);
    EXPECT_EQ(events, (QStringList{"willOpen", "didOpen", "willClose", "didClose"}));
    // No timer is left behind that could change the state later.
    EXPECT_EQ(clock_->pendingTasks(), 0);
}

} // namespace
