/*
 * Runs the setup wizard over logging stages and checks the order of hooks, the chain of stages,
 * the button states and the single result at the end. Moves are queued, so a test requests one and
 * then calls settle() before it looks at the outcome. Stages can add or remove stages, or hold the
 * wizard back, from inside their hooks. With motion switched on, the fixture's clock must also be
 * advanced before a move is complete.
 */
#include "FakeStage.h"
#include "ShellFixture.h"

#include "common/TestSupport.h"

#include <QCoreApplication>

namespace {

class JWSetupWindowTest : public ShellFixture {
protected:
    FakeStage* stage(const QString& name) { return new FakeStage(name, &log); }
    std::unique_ptr<JWSetupWindow> make(const QList<JWSetupWindowStage*>& stages) {
        // Every call of the completion handler is kept, so a test can tell one result from two as
        // well as true from false.
        auto wizard = JWSetupWindow::create(stages, [this](bool ok) { results << ok; });
        wizard->setClock(clock_);
        return wizard;
    }
    // Lets the queued moves run.
    static void settle() {
        // Several rounds, because handling one queued event may queue the next.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QStringList log;
    QList<bool> results;
};

TEST_F(JWSetupWindowTest, RefusesAnEmptyChainOrNoHandler) {
    EXPECT_EQ(JWSetupWindow::create({}, [](bool) {}), nullptr);
    EXPECT_EQ(JWSetupWindow::create({stage("a")}, {}), nullptr);
}

TEST_F(JWSetupWindowTest, OneStageWizardEndsWithSuccessAfterItsHook) {
    auto wizard = make({stage("a")});
    settle();
    EXPECT_EQ(log, (QStringList{"a.load", "a.willEnter", "a.didEnter"}));
    EXPECT_TRUE(wizard->isBackHidden());
    log.clear();
    wizard->progressToNextStage();
    settle();
    // There is no stage to arrive at, so neither "a.didNext" nor any enter hook follows.
    EXPECT_EQ(log, QStringList{"a.willNext"});
    EXPECT_EQ(results, QList<bool>{true});
}

TEST_F(JWSetupWindowTest, StageInsertedInWillProgressIsTheOneShown) {
    auto wizard = make({stage("a")});
    // The wizard hands out the stage interface; the downcast is valid because the chain was built
    // from FakeStage objects.
    auto* a = static_cast<FakeStage*>(wizard->viewControllers().first());
    // The hook runs before the wizard settles where to go. The chain has grown from one stage to
    // two by then, so the move leads to "b" instead of ending the wizard.
    a->onWillProgressToNextStage = [this, &wizard](FakeStage&) { wizard->addNextViewController(stage("b")); };
    settle();
    wizard->progressToNextStage();
    settle();
    ASSERT_EQ(wizard->currentStage(), 1);
    EXPECT_EQ(static_cast<FakeStage*>(wizard->currentController())->objectName(), QStringLiteral("b"));
    EXPECT_TRUE(results.isEmpty());
    EXPECT_FALSE(wizard->isBackHidden());
}

TEST_F(JWSetupWindowTest, StageThatRemovesItselfOnBackIsBuiltAfreshNextTime) {
    auto wizard = make({stage("a")});
    int made = 0;
    auto* a = static_cast<FakeStage*>(wizard->viewControllers().first());
    // Each move forward inserts a newly made stage: the first run makes "b1", the second "b2".
    a->onWillProgressToNextStage = [&](FakeStage&) {
        FakeStage* next = stage(QStringLiteral("b%1").arg(++made));
        // Removal waits for the did hook, when the wizard is already back on the earlier stage.
        next->onDidRevertToPreviousStage = [&wizard](FakeStage& self) { wizard->removeViewController(&self); };
        wizard->addNextViewController(next);
    };
    settle();
    wizard->progressToNextStage();
    settle();
    wizard->revertToPreviousStage();
    settle();
    EXPECT_EQ(wizard->viewControllers().size(), 1);
    EXPECT_EQ(wizard->currentStage(), 0);
    wizard->progressToNextStage();
    settle();
    // "b1" here would mean that the removed stage was still in the chain; "b2" shows that the hook
    // ran again and its new stage was used.
    EXPECT_EQ(static_cast<FakeStage*>(wizard->currentController())->objectName(), QStringLiteral("b2"));
}

TEST_F(JWSetupWindowTest, ButtonsFollowTheStageOnScreen) {
    FakeStage* a = stage("a");
    FakeStage* b = stage("b");
    // Set on the second stage before the wizard exists, to show that its answers have no effect
    // while "a" is on screen.
    b->continueAnswer = false;
    b->continueTitle = QStringLiteral("Done");
    auto wizard = make({a, b});
    settle();
    // A stage without an opinion leaves both buttons enabled; Back is hidden on the first stage.
    EXPECT_TRUE(wizard->isContinueEnabled());
    EXPECT_TRUE(wizard->isBackEnabled());
    EXPECT_TRUE(wizard->isBackHidden());
    EXPECT_EQ(wizard->continueButtonTitle(), QStringLiteral("Continue"));
    wizard->revertToPreviousStage(); // nothing before the first stage
    settle();
    EXPECT_EQ(wizard->currentStage(), 0);

    wizard->progressToNextStage();
    settle();
    EXPECT_FALSE(wizard->isContinueEnabled());
    EXPECT_EQ(wizard->continueButtonTitle(), QStringLiteral("Done"));
    int changes = 0;
    // Connected only now, so that the signals of the move itself are not counted.
    QObject::connect(wizard.get(), &JWSetupWindow::buttonsChanged, [&changes] { ++changes; });
    b->setContinue(true);
    EXPECT_TRUE(wizard->isContinueEnabled());
    EXPECT_EQ(changes, 1);
    a->setContinue(false); // not on screen: no change
    EXPECT_EQ(changes, 1);
}

TEST_F(JWSetupWindowTest, EscapeCancelsUnlessCancelIsHidden) {
    for (const bool hidden : {true, false}) {
        results.clear();
        auto wizard = make({stage("a")});
        settle();
        wizard->setHideCancelButton(hidden);
        wizard->cancelOperation();
        // With Cancel hidden the handler is not called at all; otherwise it gets false, in
        // contrast to the true of a finished wizard.
        EXPECT_EQ(results, hidden ? QList<bool>{} : QList<bool>{false});
    }
}

TEST_F(JWSetupWindowTest, DoubleContinueRunsTheLastHookAndTheHandlerOnce) {
    auto wizard = make({stage("a")});
    settle();
    log.clear();
    wizard->progressToNextStage();
    // Comes before the first move has left the queue, so it must be dropped rather than run the
    // hook again.
    wizard->progressToNextStage();
    settle();
    wizard->progressToNextStage(); // after the end
    settle();
    EXPECT_EQ(log, QStringList{"a.willNext"});
    EXPECT_EQ(results, QList<bool>{true});
}

TEST_F(JWSetupWindowTest, SlidesHoldMovesUntilTheyEndAndRunDidHooksAfter) {
    // With motion on, settle() alone no longer completes a move: the slide ends when the clock has
    // advanced by its length.
    Motion::setEnabled(true);
    auto wizard = make({stage("a"), stage("b")});
    settle();
    log.clear();
    // Starts at a value no slide has, so a signal that fails to arrive is noticed.
    int duration = -1;
    QObject::connect(wizard.get(), &JWSetupWindow::stageShown,
                     [&duration](JWSetupWindowStage*, JWSetupWindowStage*, int, int ms) { duration = ms; });
    wizard->progressToNextStage();
    settle();
    EXPECT_EQ(duration, Motion::standardMs());
    EXPECT_TRUE(wizard->isAnimating());
    // Only the hooks that belong to the start of the slide have run; "a.didNext" and "b.didEnter"
    // wait for its end.
    EXPECT_EQ(log, (QStringList{"a.willNext", "b.load", "b.willEnter"}));
    wizard->progressToNextStage(); // during the slide: dropped
    clock_->advance(Motion::standardMs());
    settle();
    EXPECT_FALSE(wizard->isAnimating());
    EXPECT_EQ(log, (QStringList{"a.willNext", "b.load", "b.willEnter", "a.didNext", "b.didEnter"}));
    // "b" is the last stage, so if the second request had been kept it would have finished the
    // wizard and left a result here.
    EXPECT_TRUE(results.isEmpty());
}

TEST_F(JWSetupWindowTest, StageCanStayWhenItsWorkFailed) {
    auto wizard = make({stage("a")});
    auto* a = static_cast<FakeStage*>(wizard->viewControllers().first());
    // Called from within the hook, this calls off the move under way, which here would have ended
    // the wizard.
    a->onWillProgressToNextStage = [&wizard](FakeStage&) { wizard->stayOnCurrentStage(); };
    settle();
    wizard->progressToNextStage();
    settle();
    EXPECT_TRUE(results.isEmpty());
    EXPECT_EQ(wizard->currentStage(), 0);
    // Clears the reaction; FakeStage tests the function before calling it, so the next attempt
    // goes through.
    a->onWillProgressToNextStage = nullptr;
    wizard->progressToNextStage();
    settle();
    EXPECT_EQ(results, QList<bool>{true});
}

TEST_F(JWSetupWindowTest, FunnelsRepresentedObjectsWhenAsked) {
    FakeStage* a = stage("a");
    a->setRepresentedObject({{"k", 1}});
    FakeStage* b = stage("b");
    auto wizard = make({a, b});
    // Must be on before the move, since the object is passed along when the wizard goes from "a"
    // to "b".
    wizard->setFunnelsRepresentedObjects(true);
    settle();
    wizard->progressToNextStage();
    settle();
    EXPECT_EQ(b->representedObject().value("k").toInt(), 1);
}

} // namespace
