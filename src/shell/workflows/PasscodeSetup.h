#pragma once

#include <QString>

// What a passcode workflow hands to its handler: the passcode as it was, the new one with its kind, and the two
// security questions with their answers (all four null when the user skipped them).
struct PasscodeSetup {
    QString previousPassword;
    QString newPassword;
    QString newPasswordType;
    QString question1;
    QString answer1;
    QString question2;
    QString answer2;
};
