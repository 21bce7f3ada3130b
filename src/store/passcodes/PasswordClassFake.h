#pragma once

#include "store/passcodes/PasswordClassObject.h"

// The passcode of the decoy safe: its data keys are in the keys file "fakekeys", its records in the decoy store.
// It has no security questions.
class PasswordClassFake : public PasswordClassObject {
    Q_OBJECT
public:
    static inline const QString AvailableKey = QStringLiteral("FAKE_PASSWORD_AVAILABLE");
    static inline const QString TypeKey = QStringLiteral("FAKE_PASSWORD_TYPE");
    static inline const QString PlainCodeKey = QStringLiteral("FAKE_PASSWORD_CODE");
    static inline const QString CodeKey = QStringLiteral("Password");

    [[nodiscard]] bool isPasswordGood(const QString& password, const QString& passwordType) override;
    [[nodiscard]] QString passwordType() const override { return getFakeSafePasswordCodeType(); }
    [[nodiscard]] bool changeCurrentPassword(const QString& previousPassword, const QString& newPassword,
                                             const QString& passwordType, const QString& question1,
                                             const QString& answer1, const QString& question2,
                                             const QString& answer2) override;
    [[nodiscard]] bool setPasswordForTheFirstTime(const QString& password, const QString& passwordType,
                                                  const QString& question1, const QString& answer1,
                                                  const QString& question2, const QString& answer2) override;
    [[nodiscard]] std::optional<QString> getSecurityQuestion(const QString&, const QString&, int) override {
        return std::nullopt;
    }

    [[nodiscard]] QString getFakeSafePasswordCodeType() const;
    void setFakeSafePasswordCodeType(const QString& passwordType);
    [[nodiscard]] bool isFakeSafeAvailable() const;
    void setFakeSafeAvailable(bool available);
    // The decoy passcode; an older plain copy is moved into the encrypted form the first time it is read.
    [[nodiscard]] std::optional<QString> getFakeSafePasswordCode();
    void setFakeSafePasswordCode(const std::optional<QString>& password);
    void activateDecoySafeWithPassword(const QString& password, const QString& passwordType);
    // Erases the decoy safe: its store, its keys file, its passcode, kind and availability.
    void removeAssociatedContext();
};
