/*
 * Gives wizard tests a stage that records what the wizard asks of it. Each hook appends a line to
 * a log that the test owns, so stages sharing one list show the order of hooks across stages. Two
 * hooks then call back into the test, which can change the wizard in the middle of a move. The
 * button answers are plain optionals that the test sets and the wizard reads through the const
 * getters.
 */
#pragma once

#include "shell/logic/JWSetupWindow.h"
#include "shell/logic/JWSetupWindowStage.h"

#include <QObject>
#include <QStringList>

#include <functional>

// A wizard stage without a view: it writes each hook it receives into a shared log ("<name>.<hook>") and runs
// the optional reactions a test gives it.
class FakeStage : public QObject, public JWSetupWindowStage {
public:
    FakeStage(const QString& name, QStringList* log) : log_(log) { setObjectName(name); }

    QObject* stageObject() override { return this; }

    // Left empty, the stage has no opinion and the wizard decides; false is a definite no.
    std::optional<bool> continueAnswer;
    std::optional<bool> backAnswer;
    std::optional<QString> continueTitle;
    std::function<void(FakeStage&)> onWillProgressToNextStage;
    std::function<void(FakeStage&)> onDidRevertToPreviousStage;

    void loadStage() override { note(QStringLiteral("load")); }
    std::optional<QString> continueButtonTitle() const override { return continueTitle; }
    void willProgressToNextStage() override {
        // Logged before the reaction runs, so whatever the reaction sets off appears later in the
        // log.
        note(QStringLiteral("willNext"));
        if (onWillProgressToNextStage)
            onWillProgressToNextStage(*this);
    }
    void didProgressToNextStage() override { note(QStringLiteral("didNext")); }
    void willProgressToStage() override { note(QStringLiteral("willEnter")); }
    void didProgressToStage() override { note(QStringLiteral("didEnter")); }
    void willRevertToPreviousStage() override { note(QStringLiteral("willBack")); }
    void didRevertToPreviousStage() override {
        note(QStringLiteral("didBack"));
        if (onDidRevertToPreviousStage)
            onDidRevertToPreviousStage(*this);
    }
    void willRevertToStage() override { note(QStringLiteral("willReturn")); }
    void didRevertToStage() override { note(QStringLiteral("didReturn")); }
    std::optional<bool> canContinue() const override { return continueAnswer; }
    std::optional<bool> canGoBack() const override { return backAnswer; }

    void setContinue(bool can) {
        // The answer is stored before the wizard is told, because it may ask canContinue() again
        // during the notification.
        continueAnswer = can;
        stageStateChanged();
    }

private:
    void note(const QString& hook) {
        if (log_)
            *log_ << objectName() + QLatin1Char('.') + hook;
    }
    // Not owned, and it must outlive the stage; null turns logging off.
    QStringList* log_;
};
