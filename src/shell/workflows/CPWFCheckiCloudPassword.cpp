/*
 * Checks a passcode against the key information of another device and, when it opens a key,
 * imports the context's keys with it. The import reports back through a callback, and importing_
 * spans the time between: it blocks the keypad, a second import and the way back until
 * importFinished clears it. Success moves the wizard on, failure empties the keypad for another
 * try.
 */
#include "shell/workflows/CPWFCheckiCloudPassword.h"

#include "shell/keypads/KeyboardInputViewController.h"
#include "shell/workflows/ChangePasswordWorkFlow.h"

#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/WexDotUtils.h"
#include "store/stores/ContextObject.h"

#include <QLabel>
#include <QPointer>

CPWFCheckiCloudPassword::CPWFCheckiCloudPassword(const QString& passwordType, QWidget* parent)
    : PasswordInputViewController(parent), passwordType_(passwordType) {
    setObjectName(QStringLiteral("CPWFCheckiCloudPassword"));
}

void CPWFCheckiCloudPassword::loadStage() {
    PasswordInputViewController::loadStage();
    const ChangePasswordWorkFlow* flow = workflow();
    // Without a workflow the name is empty and the sentence is shown without a device.
    const QString device = flow ? flow->keyInfo().value(QStringLiteral("device_description")).toString() : QString();
    titleLabel()->setText(text(QStringLiteral("Enter your passcode")));
    subTitleLabel()->setText(
        text(QStringLiteral("Please enter the quiVern passcode that you set up on %1.")).arg(device));
}

bool CPWFCheckiCloudPassword::checkPassword(const QString& password) const {
    const ChangePasswordWorkFlow* flow = workflow();
    if (!flow || password.isEmpty())
        return false;
    // The key only proves the passcode and is dropped here; the import below is given the
    // passcode, not this key.
    const std::optional<SecureBytes> key = ContextObject::dataKeyForKeyInfo(flow->keyInfo(), password, passwordType_);
    return key && !key->isEmpty();
}

bool CPWFCheckiCloudPassword::keyboardInputShouldAcceptInput(KeyboardInputViewController* keypad) {
    return !importing_ && PasswordInputViewController::keyboardInputShouldAcceptInput(keypad);
}

void CPWFCheckiCloudPassword::keyboardInputDidKeyPassword(KeyboardInputViewController* keypad, const QString& entry) {
    ChangePasswordWorkFlow* flow = workflow();
    // Tested again besides keyboardInputShouldAcceptInput, so an entry that still arrives during
    // an import cannot start another.
    if (!flow || !flow->context() || importing_)
        return;
    showError(QString());
    QString password = entry;
    // For WexDot the candidate that checkPassword accepts replaces the entry and is the one used
    // for the import.
    if (passwordType_ == PasswordClass::WexDot) {
        password = WexDotUtils::goodWexdotPasswordFromPasswords(
            entry, {[this](const QString& candidate) { return checkPassword(candidate); }});
    }
    if (!checkPassword(password)) {
        keypad->clearPassword();
        setTexts(QStringLiteral("Wrong Passcode"), QStringLiteral("Try again"));
        return;
    }
    // Set before the import is started, so the flag is right even if the callback comes before the
    // call returns.
    importing_ = true;
    // canGoBack() has just become false; the window needs to hear of it.
    stageStateChanged();
    // The stage may be destroyed before the import reports back; the QPointer is null then and the
    // result is dropped.
    QPointer<CPWFCheckiCloudPassword> guarded(this);
    flow->context()->importContextKeysWithPassword(password, passwordType_,
                                                   [guarded](bool success, const QList<QVariantMap>&) {
                                                       if (guarded)
                                                           guarded->importFinished(success);
                                                   });
}

void CPWFCheckiCloudPassword::importFinished(bool success) {
    // Cleared before any return, so that success, failure and an ended wizard all release the
    // keypad and the way back.
    importing_ = false;
    stageStateChanged();
    // The wizard may have ended while the import ran; moving it on or showing an error would then
    // be pointless.
    if (!setupWindow() || setupWindow()->hasEnded())
        return;
    if (success) {
        setupWindow()->progressToNextStage();
        return;
    }
    // The keys did not come in: the user stays here and may try again or cancel.
    if (keyboardInputVC())
        keyboardInputVC()->clearPassword();
    showError(text(QStringLiteral("The keys of the other device could not be imported. Nothing was changed; "
                                  "please try again.")));
}

void CPWFCheckiCloudPassword::didRevertToPreviousStage() {
    if (setupWindow())
        setupWindow()->removeViewController(this);
}
