/*
 * Describes one keychain group to code holding the base type, through overridden id, title and
 * icon, while the protocol test is static.
 */
#pragma once

#include "backup/keychain/KeyChainType.h"

// The group of web passwords.
class KeyChainTypeWeb : public KeyChainType {
    Q_OBJECT
public:
    [[nodiscard]] static bool isType(const QString& protocol);
    [[nodiscard]] QString uniqueID() const override { return QStringLiteral("1-web"); }
    [[nodiscard]] QString typeDescription() const override;
    [[nodiscard]] QString typeImageIcon() const override { return QStringLiteral("IconCategory_WebGlobe"); }
};
