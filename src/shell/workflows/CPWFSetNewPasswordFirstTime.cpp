/*
 * Takes the first entry of a new passcode and carries it to the confirmation stage. The data map
 * from the stage before names the kind of keypad; the entry is added to a copy of that map, so
 * whatever earlier stages collected travels on with it.
 */
#include "shell/workflows/CPWFSetNewPasswordFirstTime.h"

#include "shell/workflows/CPWFsetNewPasswordConfirmation.h"
#include "shell/workflows/ChangePasswordWorkFlow.h"

#include "platform/Log.h"

CPWFSetNewPasswordFirstTime::CPWFSetNewPasswordFirstTime(QWidget* parent) : PasswordInputViewController(parent) {
    setObjectName(QStringLiteral("CPWFSetNewPasswordFirstTime"));
}

QString CPWFSetNewPasswordFirstTime::passwordType() const {
    return representedObject().value(ChangePasswordWorkFlow::NewPasswordTypeKey).toString();
}

void CPWFSetNewPasswordFirstTime::loadStage() {
    PasswordInputViewController::loadStage();
    setTexts(QStringLiteral("Set up your passcode"),
             QStringLiteral("This is your master passcode, the key to all your confidential information.\n"
                            "Choose it carefully."));
}

void CPWFSetNewPasswordFirstTime::didRevertToPreviousStage() {
    if (setupWindow())
        setupWindow()->removeViewController(this);
}

void CPWFSetNewPasswordFirstTime::keyboardInputDidKeyPassword(KeyboardInputViewController*, const QString& password) {
    if (password.isEmpty()) {
        QV_LOG(QStringLiteral("error , password is empty"));
        return;
    }
    if (!setupWindow())
        return;
    QVariantMap data = representedObject();
    data.insert(ChangePasswordWorkFlow::NewPasswordKey, password);
    // The confirmation takes both its keypad kind and the text to compare with from this map, so
    // it gets the map before it joins the wizard and is shown.
    auto* confirmation = new CPWFsetNewPasswordConfirmation();
    confirmation->setRepresentedObject(data);
    setupWindow()->addNextViewController(confirmation);
    setupWindow()->progressToNextStage();
}
