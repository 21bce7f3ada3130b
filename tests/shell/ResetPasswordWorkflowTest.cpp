/*
 * Drives the passcode reset and the renewal of security questions page by page, then checks what
 * the main passcode object has stored. Each test begins with setUpSafe, because the wizards read
 * their questions from that shared object. The page on screen is reached through stage(), and a
 * pointer to it holds only until the wizard moves on or ends, so it is fetched again after each
 * change. Outcomes arrive through completion callbacks that collect booleans in a list, which
 * shows both the result and how often it was reported.
 */
#include "WizardFixture.h"

#include "shell/logic/AnswerThrottle.h"

#include "shell/workflows/CPWFAnswerSecreteQuestions.h"
#include "shell/workflows/CPWFNeedSecurityQuestionChange.h"
#include "shell/workflows/SecurityQuestionUpgrade.h"

#include "store/passcodes/PasswordClassMain.h"
#include "store/upgrades/UpgradeManager.h"

#include <QGroupBox>
#include <QLabel>

#include <QLineEdit>
#include <QPushButton>

namespace {

// Reset and renewal of the safe's passcode through its security questions, on the real passcode object.
class ResetPasswordWorkflowTest : public WizardFixture {
protected:
    // Without questions, the two questions and their answers are handed over as empty strings.
    void setUpSafe(bool withQuestions) {
        ASSERT_TRUE(PasswordClass::mainPassword()->setPasswordForTheFirstTime(
            kOld, PasswordClass::LongPassword, withQuestions ? QStringLiteral("First pet?") : QString(),
            withQuestions ? QStringLiteral("Rex") : QString(), withQuestions ? QStringLiteral("Town?") : QString(),
            withQuestions ? QStringLiteral("Lyon") : QString()));
    }
    // Gives null when another page is showing, so callers assert the result before using it.
    CPWFAnswerSecreteQuestions* answers() const { return qobject_cast<CPWFAnswerSecreteQuestions*>(stage()); }
    // The kind belongs to the check: the same text is tried as a long passcode or as a four-digit
    // one.
    static bool opens(const QString& passcode, const QString& kind) {
        return PasswordClass::mainPassword()->isPasswordGood(passcode, kind);
    }

    const QString kOld = QStringLiteral("old passcode");
};

TEST_F(ResetPasswordWorkflowTest, CheckedAnswersRevealTheNextQuestionAndLeadToANewPasscode) {
    setUpSafe(true);
    start(ChangePasswordWorkFlow::resetPassword(PasswordClass::mainPassword(), completion()));
    CPWFAnswerSecreteQuestions* stage = answers();
    ASSERT_TRUE(stage);
    EXPECT_EQ(stage->questionStep(), CPWFAnswerSecreteQuestions::FirstQuestion);
    EXPECT_EQ(stage->question1()->text(), QStringLiteral("First pet?"));
    EXPECT_TRUE(stage->questionBox1()->isVisible());
    EXPECT_FALSE(stage->questionBox2()->isVisible());
    EXPECT_FALSE(stage->noSecretQuestionView()->isVisible());
    // Continue stays disabled until both answers have been checked; line by line typing of the
    // second answer does not enable it either.
    EXPECT_FALSE(view()->nextButton()->isEnabled());

    // An answer is checked when the user asks for it, never while it is typed.
    QTest::keyClicks(stage->answer1(), QStringLiteral("Rex"));
    EXPECT_EQ(stage->questionStep(), CPWFAnswerSecreteQuestions::FirstQuestion);
    // Return is one way to ask for the check; the second question below uses its button instead.
    QTest::keyClick(stage->answer1(), Qt::Key_Return);
    settle();
    EXPECT_EQ(stage->questionStep(), CPWFAnswerSecreteQuestions::SecondQuestion);
    EXPECT_TRUE(stage->questionBox2()->isVisible());
    EXPECT_EQ(stage->question2()->text(), QStringLiteral("Town?"));
    // An accepted answer is locked, so it can't be altered after the step has moved on.
    EXPECT_FALSE(stage->answer1()->isEnabled());

    QTest::keyClicks(stage->answer2(), QStringLiteral("Lyon"));
    EXPECT_FALSE(view()->nextButton()->isEnabled());
    QTest::mouseClick(stage->checkButton(2), Qt::LeftButton);
    settle();
    EXPECT_EQ(stage->questionStep(), CPWFAnswerSecreteQuestions::Answered);
    EXPECT_FALSE(stage->answer2()->isEnabled());
    clickContinue();

    // The recovered passcode travels on as the previous one; the rest is the usual choice of a new passcode.
    ASSERT_EQ(stageName(), QStringLiteral("CPWFChoosePasswordType"));
    EXPECT_EQ(wizard()->currentController()->representedObject().value(ChangePasswordWorkFlow::PreviousPasswordKey),
              kOld);
    chooseKind(PasswordClass::FourDigit);
    typePasscode(QStringLiteral("1234"));
    typePasscode(QStringLiteral("1234"));
    ASSERT_EQ(stageName(), QStringLiteral("CPWFsetSecreteQuestions"));
    answerQuestions();
    clickContinue();

    // A list with a single entry also proves that the completion ran once.
    EXPECT_EQ(results, QList<bool>{true});
    EXPECT_TRUE(opens(QStringLiteral("1234"), PasswordClass::FourDigit));
    // The new passcode replaces the old one instead of opening the safe beside it.
    EXPECT_FALSE(opens(kOld, PasswordClass::LongPassword));
    EXPECT_EQ(PasswordClassMain::getFirstQuestion().value_or(QString()), QStringLiteral("First pet?"));
}

// Each wrong answer makes the next check wait longer, a right answer given too early waits too, and a new reset
// wizard does not skip the wait; the right pair starts again from nothing.
TEST_F(ResetPasswordWorkflowTest, WrongAnswersMakeTheNextCheckWaitLonger) {
    setUpSafe(true);
    start(ChangePasswordWorkFlow::resetPassword(PasswordClass::mainPassword(), completion()));
    CPWFAnswerSecreteQuestions* stage = answers();
    ASSERT_TRUE(stage);
    // `stage` is captured by reference because it is assigned again for the second wizard; a
    // captured copy would still point at the first wizard's page.
    const auto check = [&stage](const QString& answer) {
        QLineEdit* field =
            stage->questionStep() == CPWFAnswerSecreteQuestions::FirstQuestion ? stage->answer1() : stage->answer2();
        // setText replaces what an earlier refused attempt left in the field, where key clicks
        // would add to it.
        field->setText(answer);
        stage->checkAnswer();
    };
    check(QStringLiteral("Max"));
    EXPECT_EQ(stage->questionStep(), CPWFAnswerSecreteQuestions::FirstQuestion);
    EXPECT_TRUE(stage->errorLabel()->text().contains(QStringLiteral("2 seconds")));
    check(QStringLiteral("Rex")); // right, but before the wait is over
    EXPECT_EQ(stage->questionStep(), CPWFAnswerSecreteQuestions::FirstQuestion);

    // Another wizard keeps the wait.
    manager().endWorkFlow();
    start(ChangePasswordWorkFlow::resetPassword(PasswordClass::mainPassword(), completion()));
    stage = answers();
    ASSERT_TRUE(stage);
    check(QStringLiteral("Rex"));
    EXPECT_EQ(stage->questionStep(), CPWFAnswerSecreteQuestions::FirstQuestion);
    // The two early attempts with "Rex" were not counted as failures, or this first delay would no
    // longer be enough.
    clock_->advance(AnswerThrottle::kFirstDelayMs);
    check(QStringLiteral("Rex"));
    EXPECT_EQ(stage->questionStep(), CPWFAnswerSecreteQuestions::SecondQuestion);

    // This is the second counted failure after "Max", so the wait grows from 2 to 4 seconds. The
    // right first answer in between did not reset the count.
    check(QStringLiteral("Paris"));
    EXPECT_TRUE(stage->errorLabel()->text().contains(QStringLiteral("4 seconds")));
    // Probes the edge of the wait: at 3999 ms the right answer is still refused, at 4000 ms it is
    // accepted.
    clock_->advance(4000 - 1);
    check(QStringLiteral("Lyon"));
    EXPECT_EQ(stage->questionStep(), CPWFAnswerSecreteQuestions::SecondQuestion);
    clock_->advance(1);
    check(QStringLiteral("Lyon"));
    EXPECT_EQ(stage->questionStep(), CPWFAnswerSecreteQuestions::Answered);
    // A newly made throttle sees the cleared count, since the failures outlive a single throttle
    // object.
    EXPECT_EQ(AnswerThrottle().failures(), 0);
    // If the step from 2 to 4 seconds went on doubling, 20 failures would mean about 12 days; the
    // delay stops at its upper limit instead.
    EXPECT_EQ(AnswerThrottle::delayAfter(20), AnswerThrottle::kLongestDelayMs);
}

// The answer page still opens, but it shows the notice in place of the questions, and cancelling
// reports false and leaves the passcode as it was.
TEST_F(ResetPasswordWorkflowTest, WithoutStoredQuestionsOnlyCancelIsLeft) {
    setUpSafe(false);
    start(ChangePasswordWorkFlow::resetPassword(PasswordClass::mainPassword(), completion()));
    CPWFAnswerSecreteQuestions* stage = answers();
    ASSERT_TRUE(stage);
    EXPECT_EQ(stage->questionStep(), CPWFAnswerSecreteQuestions::NoQuestion);
    EXPECT_TRUE(stage->noSecretQuestionView()->isVisible());
    EXPECT_FALSE(stage->mainText()->isVisible());
    EXPECT_FALSE(stage->questionBox1()->isVisible());
    EXPECT_FALSE(view()->nextButton()->isEnabled());
    QTest::mouseClick(view()->cancelButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(results, QList<bool>{false});
    EXPECT_TRUE(opens(kOld, PasswordClass::LongPassword));
}

TEST_F(ResetPasswordWorkflowTest, RenewalKeepsThePasscodeStoresNewQuestionsAndMarksTheUpgrade) {
    setUpSafe(true);
    ASSERT_TRUE(SecurityQuestionUpgrade::isNeeded());
    // The renewal reports to its own callback, not to the fixture's completion, so it needs a
    // separate list.
    QList<bool> upgraded;
    ASSERT_TRUE(SecurityQuestionUpgrade::upgradeMavericksSecurityQuestionWithPassword(
        kOld, [&upgraded](bool ok) { upgraded << ok; }));
    settle();
    auto* explanation = qobject_cast<CPWFNeedSecurityQuestionChange*>(stage());
    ASSERT_TRUE(explanation);
    EXPECT_TRUE(explanation->forMavericks());
    EXPECT_FALSE(view()->cancelButton()->isVisible());
    // Passes when Back is hidden and also when it is visible but disabled.
    EXPECT_FALSE(view()->backButton()->isVisible() && view()->backButton()->isEnabled());
    QTest::keyClick(view(), Qt::Key_Escape); // no Cancel: Escape does nothing
    settle();
    // An empty list means that the renewal is still open: Escape has neither finished nor
    // cancelled it.
    EXPECT_TRUE(upgraded.isEmpty());
    clickContinue();

    auto* questions = qobject_cast<CPWFsetSecreteQuestions*>(stage());
    ASSERT_TRUE(questions);
    QTest::keyClicks(questions->question1(), QStringLiteral("Best friend?"));
    QTest::keyClicks(questions->answer1(), QStringLiteral("Ann"));
    QTest::keyClicks(questions->question2(), QStringLiteral("Street?"));
    QTest::keyClicks(questions->answer2(), QStringLiteral("Elm"));
    clickContinue();

    EXPECT_EQ(upgraded, QList<bool>{true});
    EXPECT_EQ(wizard(), nullptr);
    EXPECT_TRUE(opens(kOld, PasswordClass::LongPassword));
    auto main = PasswordClass::mainPassword();
    // The questions form a chain. Number 1 needs no credentials, the first question with its
    // answer "Ann" yields "Street?", and "Street?" with "Elm" yields the passcode itself as number
    // 3. This shows that the new answers can recover the unchanged passcode.
    EXPECT_EQ(main->getSecurityQuestion({}, {}, 1).value_or(QString()), QStringLiteral("Best friend?"));
    EXPECT_EQ(main->getSecurityQuestion(QStringLiteral("Best friend?"), QStringLiteral("Ann"), 2).value_or(QString()),
              QStringLiteral("Street?"));
    EXPECT_EQ(main->getSecurityQuestion(QStringLiteral("Street?"), QStringLiteral("Elm"), 3).value_or(QString()), kOld);
    EXPECT_FALSE(UpgradeManager::needMavericksSecurityQuestionUpgrade());
    EXPECT_FALSE(SecurityQuestionUpgrade::isNeeded());
}

// Renewal depends on stored questions: a safe that has none needs no upgrade, even though none was
// ever carried out.
TEST_F(ResetPasswordWorkflowTest, SafeWithoutQuestionsHasNothingToRenew) {
    setUpSafe(false);
    EXPECT_FALSE(SecurityQuestionUpgrade::isNeeded());
    EXPECT_FALSE(UpgradeManager::needMavericksSecurityQuestionUpgrade());
}

TEST_F(ResetPasswordWorkflowTest, InterruptedRenewalLeavesTheOldQuestionsAndIsOfferedAgain) {
    setUpSafe(true);
    QList<bool> upgraded;
    ASSERT_TRUE(SecurityQuestionUpgrade::upgradeMavericksSecurityQuestionWithPassword(
        kOld, [&upgraded](bool ok) { upgraded << ok; }));
    settle();
    manager().endWorkFlow(); // a lock closes everything
    settle();
    // Closing the wizard from outside still runs the callback, with false, so the caller is not
    // left waiting.
    EXPECT_EQ(upgraded, QList<bool>{false});
    EXPECT_EQ(wizard(), nullptr);
    EXPECT_TRUE(SecurityQuestionUpgrade::isNeeded());
    EXPECT_EQ(PasswordClass::mainPassword()->getSecurityQuestion({}, {}, 1).value_or(QString()),
              QStringLiteral("First pet?"));

    // While another wizard runs, the renewal is refused and says so at once.
    start(ChangePasswordWorkFlow::resetPassword(PasswordClass::mainPassword(), completion()));
    EXPECT_FALSE(SecurityQuestionUpgrade::upgradeMavericksSecurityQuestionWithPassword(
        kOld, [&upgraded](bool ok) { upgraded << ok; }));
    // The first false comes from the interruption, the second from the refusal, which arrives
    // without settle(). The extra parentheses keep the comma in the braces from splitting the
    // macro's arguments.
    EXPECT_EQ(upgraded, (QList<bool>{false, false}));
    // The refused renewal leaves the running reset wizard on its page.
    EXPECT_EQ(stageName(), QStringLiteral("CPWFAnswerSecreteQuestions"));
}

} // namespace
