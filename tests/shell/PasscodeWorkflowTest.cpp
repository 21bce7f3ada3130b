#include "ShellFixture.h"

#include "shell/keypads/FourDigitKeypad.h"
#include "shell/keypads/LongPasswordKeypad.h"
#include "shell/logic/KeypadHandOver.h"
#include "shell/windows/JWSetupWindowView.h"
#include "shell/windows/WidgetModalPresenter.h"
#include "shell/workflows/CPWFChoosePasswordType.h"
#include "shell/workflows/CPWFsetSecreteQuestions.h"
#include "shell/workflows/ChangePasswordWorkFlow.h"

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
    bool saves = false;
    int saveCalls = 0;
    bool isPasswordGood(const QString&, const QString&) override { return true; }
    QString passwordType() const override { return PasswordClass::LongPassword; }
    bool changeCurrentPassword(const QString&, const QString&, const QString&, const QString&, const QString&,
                               const QString&, const QString&) override {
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

class PasscodeWorkflowTest : public ShellFixture {
protected:
    PasscodeWorkflowTest() {
        window_.resize(900, 600);
        manager().setPresenter(std::make_shared<WidgetModalPresenter>(manager()));
        manager().setMainWindow(&window_, &window_);
        window_.show();
    }

    void start(std::unique_ptr<ChangePasswordWorkFlow> flow) {
        ASSERT_TRUE(flow);
        ASSERT_TRUE(manager().startWorkFlow(flow.release()));
        settle();
    }
    // The completion every caller gives: note the result, dismiss the wizard.
    JWSetupWindow::CompletionHandler completion() {
        return [this](bool ok) {
            results << ok;
            manager().dismissWorkflow();
        };
    }
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    JWSetupWindow* wizard() const { return manager().workFlowWindow(); }
    JWSetupWindowView* view() const { return JWSetupWindowView::viewOf(wizard()); }
    QWidget* stage() const {
        return wizard() && wizard()->currentController()
                   ? qobject_cast<QWidget*>(wizard()->currentController()->stageObject())
                   : nullptr;
    }
    QString stageName() const { return stage() ? stage()->objectName() : QString(); }

    void clickContinue() {
        ASSERT_TRUE(view());
        ASSERT_TRUE(view()->nextButton()->isEnabled());
        QTest::mouseClick(view()->nextButton(), Qt::LeftButton);
        settle();
    }
    void chooseKind(const QString& kind) {
        auto* list = stage()->findChild<QListWidget*>();
        ASSERT_TRUE(list);
        const QList<QVariantMap> kinds = PasswordClass::availablePasswordTypeWithoutCombinationWheel();
        int row = -1;
        for (int i = 0; i < kinds.size(); ++i)
            row = kinds.at(i).value("action").toString() == kind ? i : row;
        ASSERT_GE(row, 0);
        const QRect rect = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        settle();
    }
    // Types on whichever keypad the stage shows (long password or PIN), then lets the hand-over happen.
    void typePasscode(const QString& passcode) {
        if (auto* pin = stage()->findChild<FourDigitKeypad*>()) {
            EXPECT_EQ(pin->enteredCount(), 0);
            QTest::keyClicks(pin, passcode);
        } else {
            auto* keypad = stage()->findChild<LongPasswordKeypad*>();
            ASSERT_TRUE(keypad) << stageName().toStdString();
            EXPECT_TRUE(keypad->field()->text().isEmpty());
            QTest::keyClicks(keypad->field(), passcode);
            QTest::keyClick(keypad->field(), Qt::Key_Return);
        }
        clock_->advance(KeypadHandOver::kDelayMs);
        settle();
    }
    void skipQuestions() {
        auto* skip = stage()->findChild<QCheckBox*>(QStringLiteral("skipSecreteQuestion"));
        ASSERT_TRUE(skip && skip->isVisible());
        skip->click();
        settle();
    }
    void answerQuestions() {
        auto* questions = qobject_cast<CPWFsetSecreteQuestions*>(stage());
        ASSERT_TRUE(questions);
        QTest::keyClicks(questions->question1(), QStringLiteral("First pet?"));
        QTest::keyClicks(questions->answer1(), QStringLiteral("Rex"));
        QTest::keyClicks(questions->question2(), QStringLiteral("Town?"));
        EXPECT_FALSE(view()->nextButton()->isEnabled());
        QTest::keyClicks(questions->answer2(), QStringLiteral("Lyon"));
        settle();
    }

    QWidget window_;
    QList<bool> results;
};

TEST_F(PasscodeWorkflowTest, FirstMainSetupThroughEveryStageStoresThePasscode) {
    QStringList opened;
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
    EXPECT_EQ(stage()->findChild<QListWidget*>()->count(), 4);
    EXPECT_TRUE(view()->backButton()->isEnabled());
    EXPECT_FALSE(view()->nextButton()->isEnabled());
    chooseKind(PasswordClass::LongPassword);

    ASSERT_EQ(stageName(), QStringLiteral("CPWFSetNewPasswordFirstTime"));
    typePasscode(QString()); // an empty passcode is ignored
    EXPECT_EQ(stageName(), QStringLiteral("CPWFSetNewPasswordFirstTime"));
    typePasscode(QStringLiteral("correct horse"));
    ASSERT_EQ(stageName(), QStringLiteral("CPWFsetNewPasswordConfirmation"));
    typePasscode(QStringLiteral("correct horse"));

    ASSERT_EQ(stageName(), QStringLiteral("CPWFsetSecreteQuestions"));
    EXPECT_FALSE(view()->nextButton()->isEnabled());
    skipQuestions();
    clickContinue();

    ASSERT_EQ(stageName(), QStringLiteral("CPWFSocialMediaSubscription"));
    EXPECT_EQ(view()->nextButton()->text(), QStringLiteral("Continue"));
    EXPECT_FALSE(view()->backButton()->isEnabled());
    EXPECT_FALSE(view()->cancelButton()->isVisible());
    EXPECT_FALSE(PasswordClassMain::isPasswordAlreadySetup());
    clickContinue();

    EXPECT_TRUE(PasswordClassMain::isPasswordAlreadySetup());
    EXPECT_TRUE(
        PasswordClass::mainPassword()->isPasswordGood(QStringLiteral("correct horse"), PasswordClass::LongPassword));
    EXPECT_FALSE(PasswordClassMain::getFirstQuestion().has_value()); // skipped: no questions stored
    EXPECT_EQ(opened, QStringList{QStringLiteral("correct horse")});
    EXPECT_EQ(results, QList<bool>{true});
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
    EXPECT_EQ(wizard()->viewControllers().size(), 2); // the confirmation went away
    typePasscode(QStringLiteral("second"));
    typePasscode(QStringLiteral("second"));
    ASSERT_EQ(stageName(), QStringLiteral("CPWFsetSecreteQuestions"));
    EXPECT_EQ(wizard()->currentController()->representedObject().value(ChangePasswordWorkFlow::NewPasswordKey),
              QStringLiteral("second"));
}

TEST_F(PasscodeWorkflowTest, FailedSaveKeepsTheStageAndSecretsAreDroppedAtTheEnd) {
    auto object = std::make_shared<ScriptedPasscode>();
    QList<QVariantMap> leftAtEnd;
    start(ChangePasswordWorkFlow::changePassword(object, [this, &leftAtEnd](bool ok) {
        for (JWSetupWindowStage* s : wizard()->viewControllers())
            leftAtEnd << s->representedObject();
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

    EXPECT_EQ(object->saveCalls, 1);
    EXPECT_EQ(stageName(), QStringLiteral("CPWFsetSecreteQuestions"));
    EXPECT_TRUE(stage()->findChild<QLabel*>(QStringLiteral("errorLabel"))->isVisible());
    EXPECT_TRUE(results.isEmpty());

    object->saves = true;
    clickContinue();
    EXPECT_EQ(results, QList<bool>{true});
    ASSERT_FALSE(leftAtEnd.isEmpty());
    for (const QVariantMap& data : leftAtEnd)
        EXPECT_TRUE(data.isEmpty());
}

TEST_F(PasscodeWorkflowTest, ChangeOfTheMainPasscodeChecksTheCurrentOneFirst) {
    ASSERT_TRUE(PasswordClass::mainPassword()->setPasswordForTheFirstTime(
        QStringLiteral("old passcode"), PasswordClass::LongPassword, QStringLiteral("Pet?"), QStringLiteral("Rex"),
        QStringLiteral("Town?"), QStringLiteral("Lyon")));
    start(ChangePasswordWorkFlow::changePassword(PasswordClass::mainPassword(), completion()));
    ASSERT_EQ(stageName(), QStringLiteral("CPWFCheckCurrentPassword"));
    EXPECT_TRUE(view()->cancelButton()->isVisible());

    typePasscode(QStringLiteral("wrong"));
    EXPECT_EQ(stageName(), QStringLiteral("CPWFCheckCurrentPassword"));
    EXPECT_EQ(stage()->findChild<QLabel*>(QStringLiteral("titleLabel"))->text(), QStringLiteral("Wrong Passcode"));

    typePasscode(QStringLiteral("old passcode"));
    ASSERT_EQ(stageName(), QStringLiteral("CPWFChoosePasswordType"));
    EXPECT_FALSE(view()->backButton()->isEnabled());
    chooseKind(PasswordClass::LongPassword);
    typePasscode(QStringLiteral("new passcode"));
    typePasscode(QStringLiteral("new passcode"));
    answerQuestions();
    clickContinue();

    EXPECT_EQ(results, QList<bool>{true});
    auto main = PasswordClass::mainPassword();
    EXPECT_TRUE(main->isPasswordGood(QStringLiteral("new passcode"), PasswordClass::LongPassword));
    EXPECT_FALSE(main->isPasswordGood(QStringLiteral("old passcode"), PasswordClass::LongPassword));
    EXPECT_EQ(PasswordClassMain::getFirstQuestion().value_or(QString()), QStringLiteral("First pet?"));
}

TEST_F(PasscodeWorkflowTest, QuestionsSkipBoxEmptiesDimsAndIsNotOfferedForWexDot) {
    const struct {
        QString kind;
        bool offered;
    } cases[] = {{PasswordClass::LongPassword, true}, {PasswordClass::WexDot, false}};
    for (const auto& c : cases) {
        auto questions = std::make_unique<CPWFsetSecreteQuestions>();
        questions->setAllowSkipSecreteQuestion(c.kind != PasswordClass::WexDot);
        questions->loadStage();
        questions->show();
        EXPECT_EQ(questions->skipBox()->isVisible(), c.offered) << c.kind.toStdString();
        if (!c.offered)
            continue;
        questions->question1()->setText(QStringLiteral("Q"));
        EXPECT_FALSE(questions->canContinue().value());
        questions->skipBox()->click();
        EXPECT_TRUE(questions->canContinue().value());
        EXPECT_TRUE(questions->question1()->text().isEmpty());
        EXPECT_FALSE(questions->question1()->isEnabled());
        EXPECT_NE(questions->secreteQuestion()->graphicsEffect(), nullptr);
        questions->skipBox()->click();
        EXPECT_FALSE(questions->canContinue().value());
        EXPECT_TRUE(questions->question1()->isEnabled());
        EXPECT_EQ(questions->secreteQuestion()->graphicsEffect(), nullptr);
    }
}

} // namespace
