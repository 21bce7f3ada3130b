/*
 * Gives the file-transfer group its identity and its look in the list.
 */
#pragma once

#include "backup/keychain/KeyChainType.h"

// The group of file-transfer passwords.
class KeyChainTypeFTP : public KeyChainType {
    Q_OBJECT
public:
    [[nodiscard]] static bool isType(const QString& protocol);
    // Two separate groups with this ID are equal to isEqual(), whatever entries they hold.
    [[nodiscard]] QString uniqueID() const override { return QStringLiteral("2-FTP"); }
    [[nodiscard]] QString typeDescription() const override;
    [[nodiscard]] QString typeImageIcon() const override { return QStringLiteral("Objects_BK_FTP_XibBackground"); }
};
