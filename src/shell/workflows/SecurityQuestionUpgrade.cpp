/*
 * Decides whether the security questions must be renewed and runs the wizard that does it.
 * isNeeded also changes state: with no first question stored it marks both upgrades done, so
 * callers should not treat it as a plain query.
 */
#include "shell/workflows/SecurityQuestionUpgrade.h"

#include "shell/logic/WindowManager.h"
#include "shell/workflows/ChangePasswordWorkFlow.h"

#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/upgrades/UpgradeManager.h"

bool SecurityQuestionUpgrade::isNeeded() {
    if (!PasswordClassMain::isPasswordAlreadySetup() || !UpgradeManager::needMavericksSecurityQuestionUpgrade())
        return false;
    // An absent question and an empty one count the same.
    if (PasswordClassMain::getFirstQuestion().value_or(QString()).isEmpty()) {
        // No questions kept: nothing to renew.
        UpgradeManager::upgradeSecurityQuestionDone();
        UpgradeManager::upgradeMavericksSecurityQuestionDone();
        return false;
    }
    return true;
}

bool SecurityQuestionUpgrade::upgradeMavericksSecurityQuestionWithPassword(const QString& password,
                                                                           Completion completion) {
    std::unique_ptr<ChangePasswordWorkFlow> flow = ChangePasswordWorkFlow::forceChangeSecurityQuestion(
        PasswordClass::mainPassword(), password, true, [completion](bool success) {
            // The wizard is dismissed and the upgrade flags are set before the caller's completion
            // runs, so the completion sees the finished state.
            WindowManager::sharedInstance().dismissWorkflow();
            if (success) {
                UpgradeManager::upgradeSecurityQuestionDone();
                UpgradeManager::upgradeMavericksSecurityQuestionDone();
            }
            if (completion)
                completion(success);
        });
    // A null flow gives false without reaching the window manager; otherwise release() ends this
    // function's ownership, whatever startWorkFlow answers.
    return flow && WindowManager::sharedInstance().startWorkFlow(flow.release());
}
