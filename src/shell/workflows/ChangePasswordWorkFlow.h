#pragma once

#include "shell/logic/JWSetupWindow.h"
#include "shell/workflows/PasscodeSetup.h"

#include <QVariantMap>

#include <functional>
#include <memory>

class ContextObject;
class ItemInterationController;
class PasswordClassObject;

// A wizard bound to one passcode that sets it for the first time or changes it. Each workflow starts with one
// stage; every stage inserts the next as the user goes on. The last stage hands the choices to the handler, which
// saves them through the passcode object; when it cannot, the wizard stays on that stage and says so, so the
// completion reports YES only for a passcode that was stored. The passcodes and answers the stages held are
// dropped when the wizard ends.
class ChangePasswordWorkFlow : public JWSetupWindow {
    Q_OBJECT
public:
    using PasswordBlock = std::function<void(const QString& newPassword)>;
    using SetupHandler = std::function<bool(const PasscodeSetup& setup)>;

    // Keys of the data handed from stage to stage.
    static inline const QString PreviousPasswordKey = QStringLiteral("previousPassword");
    static inline const QString NewPasswordTypeKey = QStringLiteral("newPasswordType");
    static inline const QString NewPasswordKey = QStringLiteral("newPassword");
    static inline const QString Question1Key = QStringLiteral("question1");
    static inline const QString Answer1Key = QStringLiteral("answer1");
    static inline const QString Question2Key = QStringLiteral("question2");
    static inline const QString Answer2Key = QStringLiteral("answer2");

    // First passcode of the safe: welcome, kind, passcode twice, questions, newsletter. Cancel is hidden.
    [[nodiscard]] static std::unique_ptr<ChangePasswordWorkFlow>
    firstMainPasswordSetupWithPassword(PasswordBlock passwordBlock, CompletionHandler completion);
    // First passcode of another passcode object (a category): kind, passcode twice, questions.
    [[nodiscard]] static std::unique_ptr<ChangePasswordWorkFlow>
    firstSetupPassword(std::shared_ptr<PasswordClassObject> passwordObject, PasswordBlock passwordBlock,
                       CompletionHandler completion);
    // Change: current passcode, kind, passcode twice, questions; watched stores are re-keyed after a change.
    [[nodiscard]] static std::unique_ptr<ChangePasswordWorkFlow>
    changePassword(std::shared_ptr<PasswordClassObject> passwordObject, CompletionHandler completion);

    // Reset of a forgotten passcode: the stored questions answered, kind, passcode twice, new questions; watched
    // stores are re-keyed after the change. Without questions stored, the first stage says so and only Cancel is
    // left.
    [[nodiscard]] static std::unique_ptr<ChangePasswordWorkFlow>
    resetPassword(std::shared_ptr<PasswordClassObject> passwordObject, CompletionHandler completion);
    // New security questions for an unchanged passcode (after an upgrade of how they are kept): an explanation,
    // then the questions. Cancel is hidden.
    [[nodiscard]] static std::unique_ptr<ChangePasswordWorkFlow>
    forceChangeSecurityQuestion(std::shared_ptr<PasswordClassObject> passwordObject, const QString& originalPassword,
                                bool forMavericks, CompletionHandler completion);
    // Brings in the keys another device of the user made for a synchronised store: that device's key file is
    // read and shown, the user picks the kind and types the passcode used there, and the store's keys are
    // imported with it. No passcode object.
    [[nodiscard]] static std::unique_ptr<ChangePasswordWorkFlow>
    authenticateContextForDevice(std::shared_ptr<ContextObject> context, const QString& deviceId,
                                 CompletionHandler completion);
    // The same for the device whose key encrypts an item; nothing when the item names no store or no device,
    // so there is no key to ask for.
    [[nodiscard]] static std::unique_ptr<ChangePasswordWorkFlow>
    authenticateContextForItem(const std::shared_ptr<ItemInterationController>& item, CompletionHandler completion);

    [[nodiscard]] bool needToDisplaySubscribeLetterPage() const { return needToDisplaySubscribeLetterPage_; }
    [[nodiscard]] std::shared_ptr<PasswordClassObject> passwordObject() const { return passwordObject_; }
    [[nodiscard]] std::shared_ptr<ContextObject> context() const { return context_; }
    // The other device's key file, set once it has been read.
    [[nodiscard]] QVariantMap keyInfo() const { return keyInfo_; }
    void setKeyInfo(const QVariantMap& keyInfo) { keyInfo_ = keyInfo; }
    // The hand-over read from the data the stages pass on (absent keys are null).
    [[nodiscard]] static PasscodeSetup setupFromData(const QVariantMap& data);
    // Runs the handler; answers whether the passcode was stored.
    [[nodiscard]] bool runPasswordDidSetupHandler(const PasscodeSetup& setup) const;

protected:
    ChangePasswordWorkFlow(JWSetupWindowStage* root, std::shared_ptr<PasswordClassObject> passwordObject,
                           CompletionHandler completion);

private:
    void clearSecrets();

    bool needToDisplaySubscribeLetterPage_ = false;
    std::shared_ptr<PasswordClassObject> passwordObject_;
    std::shared_ptr<ContextObject> context_;
    QVariantMap keyInfo_;
    SetupHandler passwordDidSetupHandler_;
};
