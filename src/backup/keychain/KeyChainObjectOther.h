#pragma once

#include "backup/keychain/KeyChainObject.h"

// Passwords of the remaining network protocols (news, directories, file shares, ...). It makes no item.
class KeyChainObjectOther : public KeyChainObject {
    Q_OBJECT
public:
    using KeyChainObject::KeyChainObject;

    [[nodiscard]] static bool isType(const QString& protocol);
    [[nodiscard]] QString cellTitle() const override { return label(); }
    [[nodiscard]] QString cellSubTitle() const override { return accountName(); }
};
