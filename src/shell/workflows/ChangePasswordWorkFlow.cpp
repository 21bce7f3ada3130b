/*
 * Builds the wizards that set, change or reset a passcode, renew its questions or unlock another
 * device's keys, and holds what their stages share. Each factory picks the root stage and, where a
 * result is to be stored, a handler. The stages then add one another and pass the collected data
 * along as a map. The last one turns the map into a PasscodeSetup and runs the handler, whose
 * result says whether it was stored. When the wizard ends, clearSecrets empties the key
 * information, the stage data and the text fields.
 */
#include "shell/workflows/ChangePasswordWorkFlow.h"

#include "shell/logic/StoreRekeyer.h"
#include "shell/workflows/CPWFAnswerSecreteQuestions.h"
#include "shell/workflows/CPWFCheckCurrentPassword.h"
#include "shell/workflows/CPWFChoosePasswordType.h"
#include "shell/workflows/CPWFNeedSecurityQuestionChange.h"
#include "shell/workflows/CPWFWelcomeToquiVern.h"
#include "shell/workflows/CPWFiCloudAuthentication.h"

#include "model/items/ItemInterationController.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/resources/BundleResources.h"
#include "store/stores/ContextObject.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QWidget>

ChangePasswordWorkFlow::ChangePasswordWorkFlow(JWSetupWindowStage* root,
                                               std::shared_ptr<PasswordClassObject> passwordObject,
                                               CompletionHandler completion)
    : JWSetupWindow({root}, std::move(completion)), passwordObject_(std::move(passwordObject)) {
    setObjectName(QStringLiteral("ChangePasswordWorkFlow"));
    setBackgroundImage(QImage(BundleResources::pathForImageNamed(QStringLiteral("quiVern-Mac-icon"))));
    // Whatever the outcome, the passcodes and answers the stages held go with the wizard's end.
    connect(this, &JWSetupWindow::ended, this, &ChangePasswordWorkFlow::clearSecrets);
}

// A key that is not in the map gives an empty string, so skipped questions reach the handler as
// four empty texts.
PasscodeSetup ChangePasswordWorkFlow::setupFromData(const QVariantMap& data) {
    PasscodeSetup setup;
    setup.previousPassword = data.value(PreviousPasswordKey).toString();
    setup.newPassword = data.value(NewPasswordKey).toString();
    setup.newPasswordType = data.value(NewPasswordTypeKey).toString();
    setup.question1 = data.value(Question1Key).toString();
    setup.answer1 = data.value(Answer1Key).toString();
    setup.question2 = data.value(Question2Key).toString();
    setup.answer2 = data.value(Answer2Key).toString();
    return setup;
}

// A workflow without a handler, such as the one for another device's keys, answers false, so a
// result that nobody stored is not taken for a stored one.
bool ChangePasswordWorkFlow::runPasswordDidSetupHandler(const PasscodeSetup& setup) const {
    return passwordDidSetupHandler_ && passwordDidSetupHandler_(setup);
}

void ChangePasswordWorkFlow::clearSecrets() {
    keyInfo_.clear();
    // The stages may outlive the end of the wizard, so their data is emptied here rather than left
    // until they are deleted.
    for (JWSetupWindowStage* stage : viewControllers()) {
        stage->setRepresentedObject({});
        if (auto* view = qobject_cast<QWidget*>(stage->stageObject())) {
            // The search goes through all levels below the stage, which it must: the question
            // fields, for example, lie inside an inner widget. Clearing them emits textChanged, so
            // the stage's own refresh still runs at this point.
            for (QLineEdit* field : view->findChildren<QLineEdit*>())
                field->clear();
        }
    }
}

namespace {

// Sets the passcode for the first time; the password block learns it only once it is stored.
ChangePasswordWorkFlow::SetupHandler firstSetupHandler(std::shared_ptr<PasswordClassObject> object,
                                                       ChangePasswordWorkFlow::PasswordBlock passwordBlock) {
    return [object, passwordBlock](const PasscodeSetup& setup) {
        // The factory for the main passcode passes its object on without a null test, so a null
        // object is treated here as a failed store. The handler shares ownership and keeps the
        // object alive as long as it exists itself.
        if (!object || !object->setPasswordForTheFirstTime(setup.newPassword, setup.newPasswordType, setup.question1,
                                                           setup.answer1, setup.question2, setup.answer2))
            return false;
        if (passwordBlock)
            passwordBlock(setup.newPassword);
        return true;
    };
}

// Changes the passcode; with `rekey`, the watched stores' key files follow the new passcode once the handler
// has returned.
ChangePasswordWorkFlow::SetupHandler changeHandler(std::shared_ptr<PasswordClassObject> object, bool rekey) {
    // The object needs no null test: each of the three factories that use this handler returns
    // early without one.
    return [object, rekey](const PasscodeSetup& setup) {
        if (!object->changeCurrentPassword(setup.previousPassword, setup.newPassword, setup.newPasswordType,
                                           setup.question1, setup.answer1, setup.question2, setup.answer2))
            return false;
        // The call is queued on the application object and captures nothing, so it runs from the
        // event loop and does not depend on the wizard still being there. A failed change has
        // already returned and leaves the key files alone.
        if (rekey)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { StoreRekeyer::sharedInstance().rekeyWatchedStores(); },
                Qt::QueuedConnection);
        return true;
    };
}

} // namespace

std::unique_ptr<ChangePasswordWorkFlow>
ChangePasswordWorkFlow::firstMainPasswordSetupWithPassword(PasswordBlock passwordBlock, CompletionHandler completion) {
    // Without a completion no wizard is built; callers have to expect a null result from this and
    // the other factories.
    if (!completion)
        return nullptr;
    std::shared_ptr<PasswordClassObject> object = PasswordClass::mainPassword();
    std::unique_ptr<ChangePasswordWorkFlow> flow(
        new ChangePasswordWorkFlow(new CPWFWelcomeToquiVern(), object, std::move(completion)));
    // With this set, the questions stage leads to the newsletter page, and storing moves there.
    flow->needToDisplaySubscribeLetterPage_ = true;
    flow->passwordDidSetupHandler_ = firstSetupHandler(object, std::move(passwordBlock));
    return flow;
}

std::unique_ptr<ChangePasswordWorkFlow>
ChangePasswordWorkFlow::firstSetupPassword(std::shared_ptr<PasswordClassObject> passwordObject,
                                           PasswordBlock passwordBlock, CompletionHandler completion) {
    if (!completion || !passwordObject)
        return nullptr;
    // Only the main passcode's set-up hides Cancel, and the class of the object tells which case
    // this is. The set-up of another passcode can still be given up.
    const bool isMain = qobject_cast<PasswordClassMain*>(passwordObject.get()) != nullptr;
    std::unique_ptr<ChangePasswordWorkFlow> flow(
        new ChangePasswordWorkFlow(new CPWFChoosePasswordType(), passwordObject, std::move(completion)));
    flow->setHideCancelButton(isMain);
    flow->passwordDidSetupHandler_ = firstSetupHandler(passwordObject, std::move(passwordBlock));
    return flow;
}

std::unique_ptr<ChangePasswordWorkFlow>
ChangePasswordWorkFlow::changePassword(std::shared_ptr<PasswordClassObject> passwordObject,
                                       CompletionHandler completion) {
    if (!completion || !passwordObject)
        return nullptr;
    // The current passcode is asked for in the kind it has now, which may differ from the kind
    // chosen later for the new one.
    auto* check = new CPWFCheckCurrentPassword(passwordObject->passwordType());
    std::unique_ptr<ChangePasswordWorkFlow> flow(
        new ChangePasswordWorkFlow(check, passwordObject, std::move(completion)));
    flow->passwordDidSetupHandler_ = changeHandler(passwordObject, true);
    return flow;
}

std::unique_ptr<ChangePasswordWorkFlow>
ChangePasswordWorkFlow::resetPassword(std::shared_ptr<PasswordClassObject> passwordObject,
                                      CompletionHandler completion) {
    if (!completion || !passwordObject)
        return nullptr;
    auto* answers = new CPWFAnswerSecreteQuestions();
    // The callback alone does not keep the object alive. Should the object be gone, the stage gets
    // no question instead of a dangling pointer.
    std::weak_ptr<PasswordClassObject> weak = passwordObject;
    answers->setGetQuestion([weak](const QString& question, const QString& answer, int number) {
        const std::shared_ptr<PasswordClassObject> object = weak.lock();
        return object ? object->getSecurityQuestion(question, answer, number) : std::nullopt;
    });
    std::unique_ptr<ChangePasswordWorkFlow> flow(
        new ChangePasswordWorkFlow(answers, passwordObject, std::move(completion)));
    // A reset ends in a new passcode just as a change does, so the watched stores' key files have
    // to follow here too.
    flow->passwordDidSetupHandler_ = changeHandler(passwordObject, true);
    return flow;
}

std::unique_ptr<ChangePasswordWorkFlow>
ChangePasswordWorkFlow::forceChangeSecurityQuestion(std::shared_ptr<PasswordClassObject> passwordObject,
                                                    const QString& originalPassword, bool forMavericks,
                                                    CompletionHandler completion) {
    if (!completion || !passwordObject)
        return nullptr;
    auto* explanation = new CPWFNeedSecurityQuestionChange(forMavericks);
    // The present passcode goes in as both the previous and the new one, with its kind unchanged.
    // The ordinary change handler then replaces nothing but the questions and answers, and the
    // user need not type the passcode in this wizard.
    explanation->setRepresentedObject({{PreviousPasswordKey, originalPassword},
                                       {NewPasswordKey, originalPassword},
                                       {NewPasswordTypeKey, passwordObject->passwordType()}});
    std::unique_ptr<ChangePasswordWorkFlow> flow(
        new ChangePasswordWorkFlow(explanation, passwordObject, std::move(completion)));
    flow->setHideCancelButton(true);
    // No rekeying here: the passcode stays the same, so the stores' key files need not follow.
    flow->passwordDidSetupHandler_ = changeHandler(passwordObject, false);
    return flow;
}

std::unique_ptr<ChangePasswordWorkFlow>
ChangePasswordWorkFlow::authenticateContextForDevice(std::shared_ptr<ContextObject> context, const QString& deviceId,
                                                     CompletionHandler completion) {
    if (!completion || !context)
        return nullptr;
    auto* authentication = new CPWFiCloudAuthentication(context, deviceId);
    // Neither a password object nor a handler is set, because this wizard deals with a passcode
    // that already exists on another device.
    std::unique_ptr<ChangePasswordWorkFlow> flow(
        new ChangePasswordWorkFlow(authentication, nullptr, std::move(completion)));
    // Moved only now, since the stage above needed its own copy; an earlier move would have handed
    // it an empty pointer.
    flow->context_ = std::move(context);
    return flow;
}

std::unique_ptr<ChangePasswordWorkFlow>
ChangePasswordWorkFlow::authenticateContextForItem(const std::shared_ptr<ItemInterationController>& item,
                                                   CompletionHandler completion) {
    if (!item || !item->DEPRECTATED_CONTEXT())
        return nullptr;
    // Without a device id there is no key file to look for, so no wizard is built, just as for an
    // item without a context.
    const QString deviceId = item->deviceID();
    if (deviceId.isEmpty())
        return nullptr;
    return authenticateContextForDevice(item->DEPRECTATED_CONTEXT(), deviceId, std::move(completion));
}
