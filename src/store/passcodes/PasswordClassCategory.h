#pragma once

#include "store/passcodes/PasswordClassObject.h"

#include <QDateTime>

class CategoryPasswordController;

// The passcode of the current category: kept in the category's record as the digest of the passcode, its kind,
// the two questions and their answers, encrypted under the built-in device reference.
class PasswordClassCategory : public PasswordClassObject {
    Q_OBJECT
public:
    static inline const QString PasswordAttribute = QStringLiteral("ENC_PASSWORD");
    static inline const QString TypeAttribute = QStringLiteral("ENC_PASSWORD_TYPE");
    static inline const QString Question1Attribute = QStringLiteral("ENC_SEC_QUESTION_1");
    static inline const QString Answer1Attribute = QStringLiteral("ENC_SEC_ANSWER_1");
    static inline const QString Question2Attribute = QStringLiteral("ENC_SEC_QUESTION_2");
    static inline const QString Answer2Attribute = QStringLiteral("ENC_SEC_ANSWER_2");

    [[nodiscard]] bool isPasswordGood(const QString& password, const QString& passwordType) override;
    [[nodiscard]] QString passwordType() const override;
    [[nodiscard]] bool changeCurrentPassword(const QString& previousPassword, const QString& newPassword,
                                             const QString& passwordType, const QString& question1,
                                             const QString& answer1, const QString& question2,
                                             const QString& answer2) override;
    [[nodiscard]] bool setPasswordForTheFirstTime(const QString& password, const QString& passwordType,
                                                  const QString& question1, const QString& answer1,
                                                  const QString& question2, const QString& answer2) override;
    // Step 3 gives the stored digest of the passcode, never the passcode itself.
    [[nodiscard]] std::optional<QString>
    getSecurityQuestion(const QString& previousQuestion, const QString& previousAnswer, int questionNumber) override;

    // The stored digest text, or nothing when it cannot be read.
    [[nodiscard]] std::optional<QString> getPasswordImage() const;
    // A readable non-empty digest, or a category marked protected whose digest cannot be read (it stays locked).
    [[nodiscard]] bool isPasswordSetup() const;
    void saveUserPassword(const QString& password, const QString& passwordType, const QString& question1,
                          const QString& answer1, const QString& question2, const QString& answer2);
    [[nodiscard]] QDateTime getPasswordStamp() const;

private:
    [[nodiscard]] bool commitAndWrite(CategoryPasswordController& category);
};
