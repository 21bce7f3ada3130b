#pragma once

#include "store/passcodes/PasswordClassObject.h"

#include <QDateTime>

// The passcode of the safe. Its check goes through the keys file; the user defaults keep its kind, the date of
// its last change and the recovery data of the two security questions.
class PasswordClassMain : public PasswordClassObject {
    Q_OBJECT
public:
    static inline const QString PasswordTypeKey = QStringLiteral("PASSWORD_TYPE");
    static inline const QString LastChangedKey = QStringLiteral("LAST_CHANGED_PASSWORD");
    static inline const QString PasswordKey = QStringLiteral("keyPassword");
    static inline const QString SecondQuestionKey = QStringLiteral("keySecondQuestion");
    static inline const QString FirstQuestionKey = QStringLiteral("keyFirstQuestion");

    [[nodiscard]] bool isPasswordGood(const QString& password, const QString& passwordType) override;
    [[nodiscard]] QString passwordType() const override;
    [[nodiscard]] bool changeCurrentPassword(const QString& previousPassword, const QString& newPassword,
                                             const QString& passwordType, const QString& question1,
                                             const QString& answer1, const QString& question2,
                                             const QString& answer2) override;
    [[nodiscard]] bool setPasswordForTheFirstTime(const QString& password, const QString& passwordType,
                                                  const QString& question1, const QString& answer1,
                                                  const QString& question2, const QString& answer2) override;
    [[nodiscard]] std::optional<QString>
    getSecurityQuestion(const QString& previousQuestion, const QString& previousAnswer, int questionNumber) override;

    // True once the main keys file exists.
    [[nodiscard]] static bool isPasswordAlreadySetup();
    // Writes the keys file with one new data key for this device, under the master key of the passcode.
    [[nodiscard]] bool createFirstRandomKeyWithPassword(const QString& password);
    [[nodiscard]] bool changePassword(const QString& previousPassword, const QString& newPassword,
                                      const QString& passwordType, const QString& question1, const QString& answer1,
                                      const QString& question2, const QString& answer2);
    void saveUserPassword(const QString& password, const QString& passwordType, const QString& question1,
                          const QString& answer1, const QString& question2, const QString& answer2);

    // Stores a value under a user-default key, encrypted with a key derived (PBKDF2, random salt) from the key
    // text; reads that form and the older one (the key text's bytes used as the key). Nothing when missing, empty
    // or not readable with the key text.
    static void save(const QString& value, const QString& keyText, const QString& index);
    [[nodiscard]] static std::optional<QString> getValueWithEncryptionKey(const QString& keyText, const QString& index);

    [[nodiscard]] static std::optional<QString> getFirstQuestion();
    [[nodiscard]] static std::optional<QString> getSecondQuestionFromFirstQuestion(const QString& question1,
                                                                                   const QString& answer1);
    [[nodiscard]] static std::optional<QString> getUserPasswordWithQuestion2(const QString& question2,
                                                                             const QString& answer2);

    [[nodiscard]] static QDateTime getPasswordStamp();
    [[nodiscard]] static bool isPasswordExpired();
    // With reminders on: no stamp, or more whole days since it than the reminder period (30 when none is set).
    [[nodiscard]] static bool isPasswordWithStampExpired(const QDateTime& stamp,
                                                         const QDateTime& now = QDateTime::currentDateTimeUtc());

    // The key text of a question's answer: "<answer>-<question>".
    [[nodiscard]] static QString keyText(const QString& answer, const QString& question);
};
