#pragma once

#include <QObject>
#include <QString>

#include <optional>

// A passcode, whatever it guards (the safe, a category, the decoy safe): check it, tell its kind, set it for the
// first time with two security questions, change it, and walk the questions to recover it.
class PasswordClassObject : public QObject {
    Q_OBJECT
public:
    ~PasswordClassObject() override = default;

    [[nodiscard]] virtual bool isPasswordGood(const QString& password, const QString& passwordType) = 0;
    [[nodiscard]] virtual QString passwordType() const = 0;
    [[nodiscard]] virtual bool changeCurrentPassword(const QString& previousPassword, const QString& newPassword,
                                                     const QString& passwordType, const QString& question1,
                                                     const QString& answer1, const QString& question2,
                                                     const QString& answer2) = 0;
    [[nodiscard]] virtual bool setPasswordForTheFirstTime(const QString& password, const QString& passwordType,
                                                          const QString& question1, const QString& answer1,
                                                          const QString& question2, const QString& answer2) = 0;
    // Step 1: the first question; step 2, given the first question and its answer: the second question; step 3,
    // given the second question and its answer: what recovers the passcode. Any other step or a wrong answer:
    // nothing.
    [[nodiscard]] virtual std::optional<QString>
    getSecurityQuestion(const QString& previousQuestion, const QString& previousAnswer, int questionNumber) = 0;
};
