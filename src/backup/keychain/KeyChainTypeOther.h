/*
 * Supplies the fixed id, icon name and translated title of one keychain group, with a static
 * protocol test that needs no instance.
 */
#pragma once

#include "backup/keychain/KeyChainType.h"

// The group of the remaining network protocols.
class KeyChainTypeOther : public KeyChainType {
    Q_OBJECT
public:
    [[nodiscard]] static bool isType(const QString& protocol);
    [[nodiscard]] QString uniqueID() const override { return QStringLiteral("4-OTHER"); }
    [[nodiscard]] QString typeDescription() const override;
    [[nodiscard]] QString typeImageIcon() const override { return QStringLiteral("Icon_unknownThief"); }
};
