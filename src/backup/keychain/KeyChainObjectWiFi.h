/*
 * Ties the wireless kind to its own template and fields, while fetching, checking and wiping the
 * password stay with the base class.
 */
#pragma once

#include "backup/keychain/KeyChainObject.h"

// A wireless network's password: its item is a Wi-Fi item with the network's name and the password.
class KeyChainObjectWiFi : public KeyChainObject {
    Q_OBJECT
public:
    // The base's templateIC() looks the template up by this ID; if it finds none, makeItem()
    // fails.
    static inline const QString kWiFiTemplate = QStringLiteral("B9EC9CBF-98C6-4658-AF9F-23A934D2FCE5");

    using KeyChainObject::KeyChainObject;

    [[nodiscard]] static bool isType(const QString& protocol);
    [[nodiscard]] QString cellTitle() const override { return label(); }
    [[nodiscard]] QString cellSubTitle() const override { return accountName(); }
    [[nodiscard]] QImage cellIcon() const override;
    [[nodiscard]] QString templateID() const override { return kWiFiTemplate; }
    [[nodiscard]] QStringList fieldNameToBeMapped() const override;
    [[nodiscard]] std::optional<QString> filedValueMappedForFieldName(const QString& fieldName) const override;
    // The null image makes makeItem() skip setIcon(), so cellIcon() serves the list only.
    bool createCorrespondingItemIC() override { return makeItem(QImage(), QString()); }
};
