#pragma once

#include "backup/keychain/KeyChainObject.h"

// A mail or shell account's password. Shown by server and account; it makes no item.
class KeyChainObjectEmail : public KeyChainObject {
    Q_OBJECT
public:
    using KeyChainObject::KeyChainObject;

    [[nodiscard]] static bool isType(const QString& protocol);
    [[nodiscard]] QString cellTitle() const override { return server(); }
    [[nodiscard]] QString cellSubTitle() const override { return accountName(); }
    [[nodiscard]] QString templateID() const override;
};
