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
    // Three-step recovery. 1 yields the first question; 2 takes that question with its answer and yields the
    // second one; 3 takes the second question with its answer and yields the recovered passcode. An unknown step
    // or a wrong answer yields nothing.
    [[nodiscard]] virtual std::optional<QString>
    getSecurityQuestion(const QString& previousQuestion, const QString& previousAnswer, int questionNumber) = 0;
};
