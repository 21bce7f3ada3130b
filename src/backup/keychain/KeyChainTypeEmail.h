/*
 * Gives the mail group its identity and its look in the list.
 */
#pragma once

#include "backup/keychain/KeyChainType.h"

// The group of mail and shell passwords.
class KeyChainTypeEmail : public KeyChainType {
    Q_OBJECT
public:
    [[nodiscard]] static bool isType(const QString& protocol);
    // Compared by isEqual(), so it must differ from other kinds' IDs and, unlike
    // typeDescription(), is not translated.
    [[nodiscard]] QString uniqueID() const override { return QStringLiteral("3-EMAIL"); }
    [[nodiscard]] QString typeDescription() const override;
    [[nodiscard]] QString typeImageIcon() const override { return QStringLiteral("IconType_email"); }
};
