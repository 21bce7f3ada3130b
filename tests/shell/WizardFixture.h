/*
 * Drives the password wizards through the widgets they really show, so that a test reads as a list
 * of user actions. A test gives a workflow to start(), then acts on the stage with the click and
 * type helpers. The stage is looked up through the manager on each call, because it changes as the
 * wizard moves on. Helpers that act finish with settle(), so the next one meets the stage their
 * events led to. Outcomes reported through completion() collect in results.
 */
#pragma once

#include "ShellFixture.h"

#include "shell/keypads/FourDigitKeypad.h"
#include "shell/keypads/LongPasswordKeypad.h"
#include "shell/logic/KeypadHandOver.h"
#include "shell/windows/JWSetupWindowView.h"
#include "shell/windows/WidgetModalPresenter.h"
#include "shell/workflows/CPWFsetSecreteQuestions.h"
#include "shell/workflows/ChangePasswordWorkFlow.h"

#include "store/passcodes/PasswordClass.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

// Real wizards shown by the widget presenter over a plain main window, with drivers for their stages.
class WizardFixture : public ShellFixture {
protected:
    WizardFixture() {
        window_.resize(900, 600);
        manager().setPresenter(std::make_shared<WidgetModalPresenter>(manager()));
        manager().setMainWindow(&window_, &window_);
        window_.show();
    }

    // A failed ASSERT returns from the helper alone, so the calling test runs on unless it checks
    // HasFatalFailure().
    void start(std::unique_ptr<ChangePasswordWorkFlow> flow) {
        ASSERT_TRUE(flow);
        ASSERT_TRUE(manager().startWorkFlow(flow.release()));
        settle();
    }
    // The completion every caller gives: note the result, dismiss the wizard.
    JWSetupWindow::CompletionHandler completion() {
        // The handler captures the fixture, so it must not be called after the fixture is gone.
        return [this](bool ok) {
            results << ok;
            manager().dismissWorkflow();
        };
    }
    static void settle() {
        // Handling one event can queue others, so several passes let a short chain of them finish.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    JWSetupWindow* wizard() const { return manager().workFlowWindow(); }
    JWSetupWindowView* view() const { return JWSetupWindowView::viewOf(wizard()); }
    // Null when there is no wizard, no current controller, or a stage object that is not a widget.
    QWidget* stage() const {
        return wizard() && wizard()->currentController()
                   ? qobject_cast<QWidget*>(wizard()->currentController()->stageObject())
                   : nullptr;
    }
    QString stageName() const { return stage() ? stage()->objectName() : QString(); }

    void clickContinue() {
        ASSERT_TRUE(view());
        // Qt drops a click on a disabled button silently, so the failure is caught here.
        ASSERT_TRUE(view()->nextButton()->isEnabled());
        QTest::mouseClick(view()->nextButton(), Qt::LeftButton);
        settle();
    }
    // Clicks the kind's row; `checkMode` lists the kinds of the check-mode choice (the wheel included).
    void chooseKind(const QString& kind, bool checkMode = false) {
        auto* list = stage()->findChild<QListWidget*>();
        ASSERT_TRUE(list);
        // The index found here is used as the row, so `checkMode` must match the list the stage
        // shows or another kind gets clicked.
        const QList<QVariantMap> kinds = checkMode ? PasswordClass::availablePasswordType()
                                                   : PasswordClass::availablePasswordTypeWithoutCombinationWheel();
        int row = -1;
        for (int i = 0; i < kinds.size(); ++i)
            row = kinds.at(i).value("action").toString() == kind ? i : row;
        ASSERT_GE(row, 0);
        const QRect rect = list->visualItemRect(list->item(row));
        // visualItemRect() gives viewport coordinates, hence the click on the viewport and not on
        // the list.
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
        // Three of the four fields are not enough: the button must stay disabled until the second
        // answer is typed.
        EXPECT_FALSE(view()->nextButton()->isEnabled());
        QTest::keyClicks(questions->answer2(), QStringLiteral("Lyon"));
        settle();
    }

    QWidget window_;
    QList<bool> results;
};
