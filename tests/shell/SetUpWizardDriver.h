#pragma once

#include "KeypadDrivers.h"

#include "shell/logic/JWSetupWindow.h"
#include "shell/logic/JWSetupWindowStage.h"
#include "shell/logic/WindowManager.h"
#include "shell/windows/JWSetupWindowView.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

// Drives the first-launch wizard on screen from its welcome page to its end, as a user would: the passcode kind
// `kind`, that kind's right passcode twice (`handOver` lets each keypad entry through), the questions skipped or
// answered, the newsletter page passed. `shot` is told the name of each page worth a picture.
namespace setupwizard {

inline QWidget* stage() {
    JWSetupWindow* wizard = WindowManager::sharedInstance().workFlowWindow();
    return wizard && wizard->currentController() ? qobject_cast<QWidget*>(wizard->currentController()->stageObject())
                                                 : nullptr;
}

inline void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

inline void clickContinue() {
    JWSetupWindowView::viewOf(WindowManager::sharedInstance().workFlowWindow())->nextButton()->click();
    settle();
}

inline void run(const QString& kind, const std::function<void()>& handOver,
                const std::function<void(const QString&)>& shot = {}) {
    const auto picture = [&shot](const QString& name) {
        if (shot)
            shot(name);
    };
    ASSERT_TRUE(WindowManager::sharedInstance().isWorkflowInProgress());
    picture(QStringLiteral("welcome"));
    clickContinue();
    auto* list = stage()->findChild<QListWidget*>();
    ASSERT_TRUE(list);
    const QList<QVariantMap> kinds = PasswordClass::availablePasswordTypeWithoutCombinationWheel();
    for (int i = 0; i < kinds.size(); ++i) {
        if (kinds.at(i).value("action").toString() == kind)
            emit list->itemClicked(list->item(i));
    }
    settle();
    picture(QStringLiteral("new-passcode"));
    for (int entry = 0; entry < 2; ++entry) {
        keypads::enter(stage(), true);
        handOver();
    }
    ASSERT_TRUE(stage());
    ASSERT_EQ(stage()->objectName(), QStringLiteral("CPWFsetSecreteQuestions"));
    auto* skip = stage()->findChild<QCheckBox*>();
    if (skip && skip->isVisibleTo(stage())) {
        skip->click();
    } else {
        for (QLineEdit* field : stage()->findChildren<QLineEdit*>())
            field->setText(QStringLiteral("x"));
    }
    picture(QStringLiteral("questions"));
    clickContinue();
    clickContinue(); // the newsletter page
}

} // namespace setupwizard
