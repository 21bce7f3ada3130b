/*
 * Hands out passcode objects for the main, category and decoy safes, and builds the rows from
 * which a user picks a passcode kind. Each factory call makes a new object, so two callers never
 * share one. The rows are built afresh on each call, which lets their texts follow the translation
 * in force at that moment.
 */
#include "store/passcodes/PasswordClass.h"

#include "store/passcodes/PasswordClassCategory.h"
#include "store/passcodes/PasswordClassFake.h"
#include "store/passcodes/PasswordClassMain.h"

#include <QCoreApplication>

std::shared_ptr<PasswordClassMain> PasswordClass::mainPassword() {
    return std::make_shared<PasswordClassMain>();
}

std::shared_ptr<PasswordClassCategory> PasswordClass::categoryPassword() {
    return std::make_shared<PasswordClassCategory>();
}

std::shared_ptr<PasswordClassFake> PasswordClass::fakePassword() {
    return std::make_shared<PasswordClassFake>();
}

QList<QVariantMap> PasswordClass::availablePasswordType() {
    // The texts are looked up in the context "Localizable"; a text without a translation there
    // comes back unchanged.
    const auto tr = [](const char* text) { return QCoreApplication::translate("Localizable", text); };
    const auto row = [](const QString& action, const QString& icon, const QString& description, const QString& detail) {
        return QVariantMap{{QStringLiteral("icon"), icon},
                           {QStringLiteral("description"), description},
                           {QStringLiteral("detailDescription"), detail},
                           {QStringLiteral("action"), action}};
    };
    return {
        row(FourDigit, QStringLiteral("Icon_FourDigit.png"), tr("PIN"), tr("Enter a 4 digit PIN to unlock")),
        row(LongPassword, QStringLiteral("Icon_LongPassword.png"), tr("Password"), tr("Enter a password to unlock")),
        row(Pattern, QStringLiteral("Icon_Pattern.png"), tr("Pattern"), tr("Draw a visual pattern to unlock")),
        row(Wheel, QStringLiteral("Icon_RotaryLock.png"), tr("Combination lock wheel"),
            tr("Rotate the wheel to unlock")),
        row(WexDot, QStringLiteral("Icon_Login_WexDot.png"), QStringLiteral("WEX-DOT"),
            tr("The most secure PIN technology ever")),
    };
}

QList<QVariantMap> PasswordClass::availablePasswordTypeWithoutCombinationWheel() {
    QList<QVariantMap> rows = availablePasswordType();
    // The match is on the kind text, because the description is translated and differs between
    // languages. Of the five rows four remain, in their order.
    rows.removeIf([](const QVariantMap& row) { return row.value(QStringLiteral("action")).toString() == Wheel; });
    return rows;
}
