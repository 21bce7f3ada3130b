/*
 * Drives the passcode wizard by clicks and typing, stage by stage, for the first set-up and for a
 * change of passcode. Each stage hands its data on through its represented object, and saving
 * happens at the end, after the questions. Some tests save to the real main passcode and read it
 * back; others use ScriptedPasscode, whose saving can be refused, to reach the failure path. Two
 * tests look at single stages: the skip box of the questions and the focus behaviour of the kind
 * list.
 */
#include "WizardFixture.h"

#include "shell/keypads/FourDigitKeypad.h"
#include "shell/keypads/LongPasswordKeypad.h"
#include "shell/logic/KeypadHandOver.h"
#include "shell/windows/JWSetupWindowView.h"
#include "shell/windows/WidgetModalPresenter.h"
#include "shell/workflows/CPWFChoosePasswordType.h"
#include "shell/workflows/CPWFsetSecreteQuestions.h"
#include "shell/workflows/ChangePasswordWorkFlow.h"
#include "shell/workflows/PasswordInputViewController.h"

#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

// A passcode object whose saving can be made to fail.
class ScriptedPasscode : public PasswordClassObject {
public:
    // Saving fails until a test sets this, so a test that needs success has to say so.
    bool saves = false;
    int saveCalls = 0;
    // Accepts whatever is typed, so the stage that checks the current passcode lets the wizard
    // pass.
    bool isPasswordGood(const QString&, const QString&) override { return true; }
    QString passwordType() const override { return PasswordClass::LongPassword; }
    bool changeCurrentPassword(const QString&, const QString&, const QString&, const QString&, const QString&,
                               const QString&, const QString&) override {
        // Counted before the answer is given, so refused attempts show up as well.
        ++saveCalls;
        return saves;
    }
    bool setPasswordForTheFirstTime(const QString&, const QString&, const QString&, const QString&, const QString&,
                                    const QString&) override {
        ++saveCalls;
        return saves;
    }
    std::optional<QString> getSecurityQuestion(const QString&, const QString&, int) override { return {}; }
};

using PasscodeWorkflowTest = WizardFixture;

TEST_F(PasscodeWorkflowTest, FirstMainSetupThroughEveryStageStoresThePasscode) {
    QStringList opened;
    // Two callbacks are watched: this one receives the new passcode itself, and completion()
    // receives only success or failure.
    start(ChangePasswordWorkFlow::firstMainPasswordSetupWithPassword(
        [&opened](const QString& passcode) { opened << passcode; }, completion()));
    ASSERT_TRUE(view());
    EXPECT_TRUE(view()->isVisible());
    EXPECT_TRUE(manager().isMasked());

    EXPECT_EQ(stageName(), QStringLiteral("CPWFWelcomeToquiVern"));
    EXPECT_FALSE(view()->cancelButton()->isVisible());
    EXPECT_FALSE(view()->backButton()->isVisible());
    QTest::keyClick(view(), Qt::Key_Escape); // Cancel is hidden: nothing happens
    settle();
    EXPECT_TRUE(results.isEmpty());
    clickContinue();

    ASSERT_EQ(stageName(), QStringLiteral("CPWFChoosePasswordType"));
    // The kinds for a new passcode leave out the combination wheel.
    EXPECT_EQ(stage()->findChild<QListWidget*>()->count(), 4);
    EXPECT_TRUE(view()->backButton()->isEnabled());
    // Continue stays off until a kind is picked.
    EXPECT_FALSE(view()->nextButton()->isEnabled());
    chooseKind(PasswordClass::LongPassword);

    ASSERT_EQ(stageName(), QStringLiteral("CPWFSetNewPasswordFirstTime"));
    typePasscode(QString()); // an empty passcode is ignored
    EXPECT_EQ(stageName(), QStringLiteral("CPWFSetNewPasswordFirstTime"));
    typePasscode(QStringLiteral("correct horse"));
    ASSERT_EQ(stageName(), QStringLiteral("CPWFsetNewPasswordConfirmation"));
    typePasscode(QStringLiteral("correct horse"));

    ASSERT_EQ(stageName(), QStringLiteral("CPWFsetSecreteQuestions"));
    // The questions must be answered or expressly skipped before the wizard goes on.
    EXPECT_FALSE(view()->nextButton()->isEnabled());
    skipQuestions();
    clickContinue();

    ASSERT_EQ(stageName(), QStringLiteral("CPWFSocialMediaSubscription"));
    EXPECT_EQ(view()->nextButton()->text(), QStringLiteral("Continue"));
    // Past the questions there is no way back, so the entries can no longer change before they are
    // stored.
    EXPECT_FALSE(view()->backButton()->isEnabled());
    EXPECT_FALSE(view()->cancelButton()->isVisible());
    // Nothing has been stored up to here; the save happens on the Continue that follows, so
    // leaving earlier would leave no passcode behind.
    EXPECT_FALSE(PasswordClassMain::isPasswordAlreadySetup());
    clickContinue();

    EXPECT_TRUE(PasswordClassMain::isPasswordAlreadySetup());
    EXPECT_TRUE(
        PasswordClass::mainPassword()->isPasswordGood(QStringLiteral("correct horse"), PasswordClass::LongPassword));
    EXPECT_FALSE(PasswordClassMain::getFirstQuestion().has_value()); // skipped: no questions stored
    EXPECT_EQ(opened, QStringList{QStringLiteral("correct horse")});
    EXPECT_EQ(results, QList<bool>{true});
    // The end of the workflow takes down the wizard and lifts the mask over the main window, which
    // was checked as present at the start.
    EXPECT_EQ(wizard(), nullptr);
    EXPECT_FALSE(manager().isMasked());
}

TEST_F(PasscodeWorkflowTest, WrongConfirmationReturnsToAnEmptyFirstEntryAndTheNewEntryCounts) {
    auto object = std::make_shared<ScriptedPasscode>();
    object->saves = true;
    start(ChangePasswordWorkFlow::firstSetupPassword(object, {}, completion()));
    EXPECT_TRUE(view()->cancelButton()->isVisible()); // not the safe's passcode: Cancel stays
    chooseKind(PasswordClass::LongPassword);
    typePasscode(QStringLiteral("first"));
    typePasscode(QStringLiteral("different"));
    ASSERT_EQ(stageName(), QStringLiteral("CPWFSetNewPasswordFirstTime"));
    // What remains is the kind stage and the first entry.
    EXPECT_EQ(wizard()->viewControllers().size(), 2); // the confirmation went away
    // ... and the first entry says why it is back.
    auto* first = dynamic_cast<PasswordInputViewController*>(wizard()->currentController());
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->subTitleLabel()->text().contains(QStringLiteral("not the same")));
    // Both entries are new. If the wizard still compared with "first", the confirmation would fail
    // and the questions would not be reached.
    typePasscode(QStringLiteral("second"));
    typePasscode(QStringLiteral("second"));
    ASSERT_EQ(stageName(), QStringLiteral("CPWFsetSecreteQuestions"));
    // The stage data must carry the repeated entry and not the one typed before the mismatch.
    EXPECT_EQ(wizard()->currentController()->representedObject().value(ChangePasswordWorkFlow::NewPasswordKey),
              QStringLiteral("second"));
}

TEST_F(PasscodeWorkflowTest, FailedSaveKeepsTheStageAndSecretsAreDroppedAtTheEnd) {
    auto object = std::make_shared<ScriptedPasscode>();
    QList<QVariantMap> leftAtEnd;
    // A completion of its own is needed because the stages must be inspected before
    // dismissWorkflow() takes the wizard away.
    start(ChangePasswordWorkFlow::changePassword(object, [this, &leftAtEnd](bool ok) {
        for (JWSetupWindowStage* s : wizard()->viewControllers())
            leftAtEnd << s->representedObject();
        // The result is recorded here by hand, since the fixture's completion() is not used in
        // this test.
        results << ok;
        manager().dismissWorkflow();
    }));
    ASSERT_EQ(stageName(), QStringLiteral("CPWFCheckCurrentPassword"));
    typePasscode(QStringLiteral("old"));
    chooseKind(PasswordClass::FourDigit);
    typePasscode(QStringLiteral("1234"));
    typePasscode(QStringLiteral("1234"));
    answerQuestions();
    clickContinue();

    // One attempt was made and refused. The wizard stays on the questions with its error showing,
    // and the completion has not been called.
    EXPECT_EQ(object->saveCalls, 1);
    EXPECT_EQ(stageName(), QStringLiteral("CPWFsetSecreteQuestions"));
    EXPECT_TRUE(stage()->findChild<QLabel*>(QStringLiteral("errorLabel"))->isVisible());
    EXPECT_TRUE(results.isEmpty());

    // The same stage is used again without retyping, which shows that a failed save keeps the
    // collected data for another attempt.
    object->saves = true;
    clickContinue();
    EXPECT_EQ(results, QList<bool>{true});
    // Without this check an empty list would let the loop below pass without testing anything.
    ASSERT_FALSE(leftAtEnd.isEmpty());
    for (const QVariantMap& data : leftAtEnd)
        EXPECT_TRUE(data.isEmpty());
}

TEST_F(PasscodeWorkflowTest, ChangeOfTheMainPasscodeChecksTheCurrentOneFirst) {
    // The existing passcode is stored directly, without the wizard, so that there is a current one
    // to ask for.
    ASSERT_TRUE(PasswordClass::mainPassword()->setPasswordForTheFirstTime(
        QStringLiteral("old passcode"), PasswordClass::LongPassword, QStringLiteral("Pet?"), QStringLiteral("Rex"),
        QStringLiteral("Town?"), QStringLiteral("Lyon")));
    start(ChangePasswordWorkFlow::changePassword(PasswordClass::mainPassword(), completion()));
    ASSERT_EQ(stageName(), QStringLiteral("CPWFCheckCurrentPassword"));
    EXPECT_TRUE(view()->cancelButton()->isVisible());

    // A wrong passcode keeps the stage and changes its title; the next attempt is typed into the
    // same stage.
    typePasscode(QStringLiteral("wrong"));
    EXPECT_EQ(stageName(), QStringLiteral("CPWFCheckCurrentPassword"));
    EXPECT_EQ(stage()->findChild<QLabel*>(QStringLiteral("titleLabel"))->text(), QStringLiteral("Wrong Passcode"));

    typePasscode(QStringLiteral("old passcode"));
    ASSERT_EQ(stageName(), QStringLiteral("CPWFChoosePasswordType"));
    // The check of the current passcode is done, and the user cannot step back to it.
    EXPECT_FALSE(view()->backButton()->isEnabled());
    chooseKind(PasswordClass::LongPassword);
    typePasscode(QStringLiteral("new passcode"));
    typePasscode(QStringLiteral("new passcode"));
    answerQuestions();
    clickContinue();

    EXPECT_EQ(results, QList<bool>{true});
    auto main = PasswordClass::mainPassword();
    EXPECT_TRUE(main->isPasswordGood(QStringLiteral("new passcode"), PasswordClass::LongPassword));
    // The old passcode must stop working, which shows that it was replaced and not joined by the
    // new one.
    EXPECT_FALSE(main->isPasswordGood(QStringLiteral("old passcode"), PasswordClass::LongPassword));
    // The question changes together with the passcode: "Pet?" from the set-up above is gone.
    EXPECT_EQ(PasswordClassMain::getFirstQuestion().value_or(QString()), QStringLiteral("First pet?"));
}

TEST_F(PasscodeWorkflowTest, QuestionsSkipBoxEmptiesDimsAndIsNotOfferedForWexDot) {
    const struct {
        QString kind;
        bool offered;
    } cases[] = {{PasswordClass::LongPassword, true}, {PasswordClass::WexDot, false}};
    for (const auto& c : cases) {
        // The stage runs here without a wizard, so the test makes the preparing calls itself. It
        // has to be shown as well, because isVisible() is false for a child of a window that is
        // not shown.
        auto questions = std::make_unique<CPWFsetSecreteQuestions>();
        questions->setAllowSkipSecreteQuestion(c.kind != PasswordClass::WexDot);
        questions->loadStage();
        questions->show();
        EXPECT_EQ(questions->skipBox()->isVisible(), c.offered) << c.kind.toStdString();
        if (!c.offered)
            continue;
        // A question without its answer is not enough to go on.
        questions->question1()->setText(QStringLiteral("Q"));
        EXPECT_FALSE(questions->canContinue().value());
        questions->skipBox()->click();
        EXPECT_TRUE(questions->canContinue().value());
        // Ticking the box discards what was typed, so a half-filled form cannot be taken for a set
        // of answers.
        EXPECT_TRUE(questions->question1()->text().isEmpty());
        EXPECT_FALSE(questions->question1()->isEnabled());
        EXPECT_NE(questions->secreteQuestion()->graphicsEffect(), nullptr);
        questions->skipBox()->click();
        // Unticking gives back empty fields, not the earlier text, so the stage blocks again until
        // it is filled in.
        EXPECT_FALSE(questions->canContinue().value());
        EXPECT_TRUE(questions->question1()->isEnabled());
        EXPECT_EQ(questions->secreteQuestion()->graphicsEffect(), nullptr);
    }
}

// The kind list marks no row before the user picks one, however the keyboard focus reaches it; the keyboard still
// chooses: Down takes the first kind, Return picks it.
TEST_F(PasscodeWorkflowTest, KindListMarksNoRowUntilTheUserMovesInIt) {
    start(ChangePasswordWorkFlow::firstMainPasswordSetupWithPassword([](const QString&) {}, completion()));
    clickContinue();
    ASSERT_EQ(stageName(), QStringLiteral("CPWFChoosePasswordType"));
    // Keyboard focus is given only in an active window; without the wait, hasFocus() below could
    // fail for reasons outside the list.
    view()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view()));
    auto* list = stage()->findChild<QListWidget*>();
    ASSERT_TRUE(list);
    for (Qt::FocusReason reason :
         {Qt::TabFocusReason, Qt::BacktabFocusReason, Qt::ActiveWindowFocusReason, Qt::OtherFocusReason}) {
        // Focus is moved away first, so that each pass gives the list a new focus event with the
        // reason under test.
        view()->backButton()->setFocus(Qt::TabFocusReason);
        list->setFocus(reason);
        settle();
        EXPECT_TRUE(list->hasFocus()) << reason;
        // Current row and selection are checked apart, since an item view can have a current item
        // that is not selected.
        EXPECT_FALSE(list->currentIndex().isValid()) << reason;
        EXPECT_TRUE(list->selectedItems().isEmpty()) << reason;
    }
    // With no current row, Down lands on row 0 and does not skip to the second kind.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 0);
    QTest::keyClick(list, Qt::Key_Return);
    settle();
    ASSERT_EQ(stageName(), QStringLiteral("CPWFSetNewPasswordFirstTime"));
    // Ties row 0 to its kind: the first available type is the four-digit one, so Return must lead
    // to the four-digit keypad.
    EXPECT_EQ(PasswordClass::availablePasswordTypeWithoutCombinationWheel().first().value("action").toString(),
              PasswordClass::FourDigit);
    EXPECT_TRUE(stage()->findChild<FourDigitKeypad*>());
}

} // namespace
