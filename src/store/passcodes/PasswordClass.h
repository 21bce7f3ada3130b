#pragma once

#include <QList>
#include <QVariantMap>

#include <memory>

class PasswordClassCategory;
class PasswordClassFake;
class PasswordClassMain;

// Makes the passcode objects and lists the passcode kinds offered to the user.
class PasswordClass {
public:
    // The kind texts: the names of the keypads.
    static inline const QString FourDigit = QStringLiteral("FourDigitController");
    static inline const QString LongPassword = QStringLiteral("LongPasswordController");
    static inline const QString Pattern = QStringLiteral("PatternLockController");
    static inline const QString Wheel = QStringLiteral("WheelController");
    static inline const QString WexDot = QStringLiteral("Wex-DotViewController");

    [[nodiscard]] static std::shared_ptr<PasswordClassMain> mainPassword();
    [[nodiscard]] static std::shared_ptr<PasswordClassCategory> categoryPassword();
    [[nodiscard]] static std::shared_ptr<PasswordClassFake> fakePassword();

    // One map per kind, in the order offered: "icon" (image resource name), "description", "detailDescription"
    // and "action" (the kind text).
    [[nodiscard]] static QList<QVariantMap> availablePasswordType();
    [[nodiscard]] static QList<QVariantMap> availablePasswordTypeWithoutCombinationWheel();
};
