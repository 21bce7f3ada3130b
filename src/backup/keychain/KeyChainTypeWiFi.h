#pragma once

#include "backup/keychain/KeyChainType.h"

// The group of wireless network passwords (entries without a protocol land here).
class KeyChainTypeWiFi : public KeyChainType {
    Q_OBJECT
public:
    [[nodiscard]] static bool isType(const QString& protocol);
    [[nodiscard]] QString uniqueID() const override { return QStringLiteral("5-WIFI"); }
    [[nodiscard]] QString typeDescription() const override;
    [[nodiscard]] QString typeImageIcon() const override { return QStringLiteral("IconType_WiFi.png"); }
};
